#pragma once
// The fuzz targets, each with the libFuzzer entry-point contract; FuzzTargets.cpp registers them.
#include <cstddef>
#include <cstdint>

#include "FuzzDriver.h"

void FuzzXmlChunk(const uint8_t* data, size_t size);    // FuzzStateTargets.cpp
void FuzzStateChunk(const uint8_t* data, size_t size);  // FuzzStateTargets.cpp
void FuzzPng(const uint8_t* data, size_t size);         // FuzzPngTarget.cpp
