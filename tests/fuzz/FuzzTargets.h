#pragma once
// The fuzz targets, each with the libFuzzer entry-point contract; FuzzTargets.cpp registers them.
#include <cstddef>
#include <cstdint>

#include "FuzzDriver.h"

void FuzzXmlChunk(const uint8_t* data, size_t size);     // FuzzStateTargets.cpp
void FuzzStateChunk(const uint8_t* data, size_t size);   // FuzzStateTargets.cpp
void FuzzPresetFile(const uint8_t* data, size_t size);   // FuzzStateTargets.cpp
void FuzzPlugInChunk(const uint8_t* data, size_t size);  // FuzzPlugInChunkTarget.cpp
void FuzzPng(const uint8_t* data, size_t size);          // FuzzPngTarget.cpp
void FuzzUiScript(const uint8_t* data, size_t size);     // FuzzHostTargets.cpp
void FuzzAutomation(const uint8_t* data, size_t size);   // FuzzHostTargets.cpp
void FuzzSetting(const uint8_t* data, size_t size);      // FuzzHostTargets.cpp
void FuzzAudio(const uint8_t* data, size_t size);        // FuzzHostTargets.cpp
