/*
 * Runs the two jobs of the program on already parsed options: printing what a plug-in reports
 * about itself, and rendering an audio file through it. A render goes from cheap steps to costly
 * ones: names and targets are checked, the inputs are opened and compared, the bundle is loaded
 * and set up, then the outputs are opened and the audio is streamed. An editor and an automation
 * session can be hooked in between the blocks. Saving the state, finishing the files and renaming
 * them come last, in that order. Failures travel as a thrown HostFailure, so local objects are
 * released by unwinding.
 */
#include "HostCommands.h"

#include <unistd.h>

#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "AudioFile.h"
#include "DaeEngine.h"
#include "AutomationLane.h"
#include "HostFailure.h"
#include "OutputFile.h"
#include "PlugInSession.h"
#include "Progress.h"
#include "EditorSession.h"
#include "StreamRender.h"

namespace {

// Creating an instance takes a sample rate, even though info renders no audio.
constexpr int kInfoSampleRate = 44100;
constexpr int kInfoChannels = 2;  // info lists the controls of the stereo type

const char* KindName(FicControlKind k) {
  switch (k) {
    case FicControlKind::OnOff: return "on/off";
    case FicControlKind::Discrete: return "discrete";
    case FicControlKind::Linear: return "linear";
    case FicControlKind::List: return "list";
  }
  // Reached only by a value outside the four kinds above, so the listing still prints something.
  return "?";
}

// A file the program reads or writes, with how messages name it.
struct NamedFile {
  std::string path;
  std::string name;
  // Exempts a pair from the overwrite check, but only when both of its files carry the flag.
  bool state = false;  // --state-in or --state-out
};

// The inputs are read while the outputs are written, so an output naming one would destroy it,
// and two outputs naming one file would lose one of them; files are told apart by what they are
// (device and inode), not by how they are spelt. The state read may be saved over: that is how a
// state file is updated.
void RefuseOverwriting(const HostOptions& o, const std::vector<NamedFile>& outputs) {
  const NamedFile inputs[] = {{o.in, "the input file"},
                              {o.key, "the key file"},
                              {o.stateIn, "the --state-in file", true},
                              {o.uiScript, "the ui script"},
                              {o.automationIn, "the --automation-in file"},
                              {o.bundle, "the plug-in bundle"}};
  // Each output is compared with all the inputs and then with the outputs before it, so a pair of
  // outputs is tested once: output 2 against 0 and 1, output 3 against 0, 1 and 2.
  for (size_t i = 0; i < outputs.size(); ++i) {
    const NamedFile& out = outputs[i];
    for (const NamedFile& in : inputs) {
      // Both sides must be state files. OUT naming the --state-in file is still refused, and so is
      // --state-out naming the input.
      if (in.state && out.state) continue;
      if (SameFile(out.path, in.path)) Fail(ExitCode::Usage, out.name + " must not be " + in.name);
    }
    for (size_t j = 0; j < i; ++j)
      if (SameFile(out.path, outputs[j].path)) Fail(ExitCode::Usage, out.name + " must not be " + outputs[j].name);
  }
}

// The outputs the options name, OUT and --state-out first, the picture last (the snapshots follow it).
std::vector<NamedFile> NamedOutputs(const HostOptions& o) {
  // RunRender takes the last entry's index as the start of the pictures, so a new output belongs
  // before --editor-png. Options not given stay in the list with an empty path.
  return {{o.out, "the output"},
          {o.stateOut, "--state-out", true},
          {o.automationOut, "--automation-out"},
          {o.editorPng, "--editor-png"}};
}

// Turns a target that cannot be resolved into a usage failure. The file itself is opened later, by
// OpenOutput.
OutputTarget Resolve(const std::string& path, const std::string& label) {
  OutputTarget target;
  std::string error;
  if (!ResolveOutput(path, label, &target, &error)) Fail(ExitCode::Usage, error);
  return target;
}

// A FIFO waits here for its reader; a signal then ends the wait as an interrupt.
void OpenOutput(OutputFile& file, const OutputTarget& target, const std::atomic<bool>* stop) {
  std::string error;
  if (file.Open(target, &error)) return;
  // Tested before the general failure, so an interrupted wait ends with code 130 rather than 5.
  if (stop && stop->load()) Fail(ExitCode::Interrupted, kInterruptedMessage);
  Fail(ExitCode::Output, error);
}

}  // namespace

// The group and effect types are read from the plug-in directly, while the controls and the state
// chunk are listed only after an instance has been created. Check guards each call to the plug-in
// here, so a failing one ends the listing part way.
int RunInfo(const HostOptions& o) {
  PlugInSession plug(o.bundle);
  HostGroupInfo group{};
  Check(plug.PlugIn()->GetGroupInfo(&group), "reading the group");
  std::printf("maker:    %s ('%s')\nproduct:  %s, version %d\n", group.makerName, FourCC(group.makerId).c_str(),
              group.productName, group.productVersion);
  int types = 0;
  Check(plug.PlugIn()->CountEffectTypes(&types), "counting the effect types");
  std::printf("effect types: %d\n", types);
  for (int i = 0; i < types; ++i) {
    HostEffectTypeInfo t{};
    Check(plug.PlugIn()->GetEffectTypeInfo(i, &t), "reading an effect type");
    std::printf("  '%s' %-10s product '%s', %d in / %d out (stems %d, %d), category bits %u, process kind %d\n",
                FourCC(t.typeId).c_str(), t.name, FourCC(t.productId).c_str(), t.inputChannels, t.outputChannels,
                t.inputStem, t.outputStem, t.categoryBits, t.processKind);
  }
  // A block of 0 asks for the engine's own block size.
  IHostProcess* p = plug.Create(plug.EffectTypeFor(kInfoChannels), kInfoSampleRate, 0);
  std::printf("host controls:\n");
  std::printf("  %3s  %-6s  %-22s %-9s %12s %12s %12s  %s\n", "idx", "id", "name", "kind", "min", "max", "default",
              "automatable");
  for (const ControlEntry& e : plug.Controls()) {
    std::printf("  %3d  '%s'  %-22s %-9s %12g %12g %12g  %s", e.index, FourCC(e.info.id).c_str(),
                FirstLine(e.info.name).c_str(), KindName(e.info.kind), e.info.minimum, e.info.maximum,
                e.info.defaultPlain, e.info.automatable ? "yes" : "no");
    // Controls with named items get them appended to their row in brackets, with a comma before
    // each item but the first.
    if (!e.items.empty()) {
      std::printf("  [");
      for (size_t k = 0; k < e.items.size(); ++k) std::printf("%s%s", k ? ", " : "", e.items[k].c_str());
      std::printf("]");
    }
    std::printf("\n");
  }
  // The ID has to be fetched first, because the size is asked for by ID and not by index.
  OSType chunkId = 0;
  int size = 0;
  Check(p->GetChunkId(1, &chunkId), "reading the chunk ID");
  Check(p->GetChunkSize(chunkId, &size), "sizing the state chunk");
  std::printf("state chunk: '%s', %d bytes\n", FourCC(chunkId).c_str(), size);
  return 0;
}

int RunRender(const HostOptions& o, const std::atomic<bool>* stop) {
  // Everything that can be checked without the plug-in, before its bundle is loaded.
  std::vector<NamedFile> outputs = NamedOutputs(o);
  // With the four named outputs this is 3, the --editor-png entry. It is taken before the
  // snapshots are appended, so everything from this index on is a picture.
  const size_t firstPicture = outputs.size() - 1;
  // This first pass covers the files named on the command line. The snapshots are known only once
  // the script is read, so a second pass follows below.
  RefuseOverwriting(o, outputs);
  const OutputTarget outTarget = Resolve(o.out, "'" + o.out + "'");
  OutputTarget stateTarget;
  // A target is resolved only for an option that was given; otherwise it stays default-made and is
  // not opened later.
  if (!o.stateOut.empty()) stateTarget = Resolve(o.stateOut, "the state file '" + o.stateOut + "'");
  OutputTarget automationTarget;
  if (!o.automationOut.empty())
    automationTarget = Resolve(o.automationOut, "the automation file '" + o.automationOut + "'");
  // ParseOptions lets a name without an extension through as WAV, since it cannot tell what the
  // path is. Here the target's kind is known, and only a stream may keep such a name.
  if (!o.outHasExtension && outTarget.kind != OutputKind::Stream)
    Fail(ExitCode::Usage, "the output '" + o.out + "' has no extension; the known ones are " + KnownExtensions());
  // Refused before the pipe is opened, since opening would first wait for a reader. Other streams
  // can be asked whether they seek only once open, so they are tested after OpenOutput.
  if (outTarget.fifo && NeedsSeekableOutput(o.container))
    Fail(ExitCode::Usage, "'" + o.out + "' is a pipe, and a " + ContainerName(o.container) +
                              " file needs a seekable output; name a .flac output to stream to a pipe");

  std::string error;
  AudioReader in;
  if (!in.Open(o.in, &error)) Fail(ExitCode::Input, error);
  if (in.Channels() > 2)
    Fail(ExitCode::Input,
         "'" + o.in + "' has " + std::to_string(in.Channels()) + " channels; only mono and stereo files are supported");
  if (o.type == EffectChoice::Mono && in.Channels() != 1)
    Fail(ExitCode::Usage, "--type mono needs a one-channel input");
  // This is the width of the effect and of the output, not always of the input: a mono file with
  // --type stereo gives 2, and without --type it gives 1.
  const int nMain = o.type == EffectChoice::Mono ? 1 : o.type == EffectChoice::Stereo ? 2 : in.Channels();
  // The output has the input's length (the latency is compensated with silence after it).
  const std::string unfit = ContainerProblem(o.container, o.format, in.SampleRate(), nMain, in.Frames());
  if (!unfit.empty()) Fail(ExitCode::Usage, "'" + o.out + "': " + unfit);
  std::unique_ptr<AudioReader> key;
  if (!o.key.empty()) {
    key = std::make_unique<AudioReader>();
    if (!key->Open(o.key, &error)) Fail(ExitCode::Input, error);
    // The key must match the input in rate and then in length: a 48000 Hz key beside a 44100 Hz
    // input is refused, not converted.
    if (key->SampleRate() != in.SampleRate())
      Fail(ExitCode::Input, "the key file runs at " + std::to_string(key->SampleRate()) + " Hz, the input at " +
                                std::to_string(in.SampleRate()) + " Hz");
    if (key->Frames() != in.Frames())
      Fail(ExitCode::Input,
           "the key file has " + std::to_string(key->Frames()) + " frames, the input " + std::to_string(in.Frames()));
  }
  std::vector<uint8_t> stateIn;
  // The bytes are held in memory until the plug-in exists. An unreadable state file thus fails
  // before the bundle is loaded, and --state-out may later replace the same file.
  if (!o.stateIn.empty()) stateIn = ReadStateFile(o.stateIn);
  std::vector<UiAction> script;
  if (!o.uiScript.empty()) script = LoadUiScript(o.uiScript);
  // The pictures are outputs like the others: checked as they are before anything renders.
  for (const UiAction& a : script)
    if (a.kind == UiAction::Snapshot)
      outputs.push_back({a.text, "the snapshot at " + o.uiScript + ":" + std::to_string(a.line)});
  // Repeats the whole check with the snapshots included, so a snapshot may not name an input,
  // another output or an earlier snapshot.
  RefuseOverwriting(o, outputs);
  // Starts at the pictures because the other targets are resolved above. The resolved target is
  // dropped: the call serves only to fail early on a bad path.
  for (size_t i = firstPicture; i < outputs.size(); ++i)
    if (!outputs[i].path.empty()) Resolve(outputs[i].path, outputs[i].name + " '" + outputs[i].path + "'");
  AutomationLane playback;
  if (!o.automationIn.empty()) {
    playback = LoadAutomation(o.automationIn);
    // Automation positions are counted in samples, so the rates must agree: position 48000 is one
    // second at 48000 Hz but about 1.09 seconds at 44100 Hz.
    if (playback.sampleRate != in.SampleRate())
      Fail(ExitCode::Input, "the automation file '" + o.automationIn + "' counts at " +
                                std::to_string(playback.sampleRate) + " Hz, the input runs at " +
                                std::to_string(in.SampleRate()) + " Hz");
  }

  // Declared before the editor, recorder and automation objects, which are therefore destroyed
  // before it on every way out, a thrown failure included.
  PlugInSession plug(o.bundle);
  dae::SetPlaying(o.playing);
  IHostProcess* p = plug.Create(plug.EffectTypeFor(nMain), in.SampleRate(), o.block);
  if (key) Check(p->LinkSideChain(), "linking the side chain");
  // The order decides who wins: the saved state comes first, each --set then changes it in the
  // order given, and playback sets Automation last. With --set Automation=1 and --automation-in
  // together, the value applied last is 2.
  if (!o.stateIn.empty()) plug.LoadState(stateIn, o.stateIn);
  for (const Setting& s : o.sets) plug.Apply(s);
  if (!o.automationIn.empty()) plug.Apply(Setting{"Automation", "2"});
  if (o.bypass) Check(p->SetMasterBypass(true), "switching the master bypass");
  // Read once, after all the settings are applied. The skip, the editor's end and the closing line
  // use this same number.
  const int latency = plug.Latency();

  // The outputs are opened only now that everything is set, and put in place only after the render.
  OutputFile outFile, stateFile, automationFile;
  OpenOutput(outFile, outTarget, stop);
  // A file whose option is absent is left unopened, yet Finish and Commit are still called on it
  // at the end, so both have to accept an unopened OutputFile.
  if (!o.stateOut.empty()) OpenOutput(stateFile, stateTarget, stop);
  if (!o.automationOut.empty()) OpenOutput(automationFile, automationTarget, stop);
  if (outTarget.kind == OutputKind::Stream && NeedsSeekableOutput(o.container) && !outFile.Seekable())
    Fail(ExitCode::Usage, "'" + o.out + "' cannot seek, and a " + ContainerName(o.container) +
                              " file needs a seekable output; name a .flac output to stream to it");
  AudioWriter writer;
  if (!writer.Open(outFile.Fd(), o.out, o.container, o.format, in.SampleRate(), nMain, &error, in.Frames()))
    Fail(ExitCode::Output, error);

  std::unique_ptr<EditorSession> editor;
  if (o.editor) {
    EditorFrames frames;
    // With compensation the plug-in runs past the input by its latency: 44100 frames with a
    // latency of 64 end at 44164. The test below also keeps this sum from overflowing.
    const long long skip = o.compensate ? latency : 0;
    // A stream declares no length: then its end is not known ahead.
    if (in.Frames() >= 0 && in.Frames() < std::numeric_limits<long long>::max() - skip)
      frames.endFrame = in.Frames() + skip;
    frames.pictureAtEnd = !o.editorPng.empty();
    frames.minSeconds = o.editorFrameSeconds;
    editor = std::make_unique<EditorSession>(p, in.SampleRate(), std::move(script), frames);
    // Brings the editor to the start of the audio before the first block is rendered.
    editor->RunUntilFrame(0);
  }

  // Declared ahead of the automation session, which receives a plain pointer to it, so the session
  // is destroyed first.
  std::unique_ptr<AutomationWriter> recorder;
  std::unique_ptr<AutomationSession> automation;
  if (!o.automationOut.empty() || !o.automationIn.empty()) {
    // A result of 0 means that no control has this name.
    const int control = FindHostControl(p, "CurrentGain");
    if (!control) Fail(ExitCode::PlugIn, "the plug-in has no CurrentGain control to automate");
    if (!o.automationOut.empty())
      recorder = std::make_unique<AutomationWriter>(in.SampleRate(), [&automationFile](const char* bytes, size_t n) {
        // The file is captured by reference, which holds because automationFile is declared
        // earlier and so outlives the recorder.
        return automationFile.WriteAll(bytes, n);
      });
    automation = std::make_unique<AutomationSession>(p, control, editor.get(), recorder.get(), std::move(playback));
  }

  StreamSettings settings;
  // There is one hook between blocks. When both sessions exist the automation takes it, having
  // been handed the editor above; with neither, the pointer is null.
  settings.between = automation ? static_cast<BetweenBlocks*>(automation.get()) : editor.get();
  settings.mainChannels = nMain;
  // Asked of the session because o.block may be 0, which stands for the engine's size.
  settings.block = plug.BlockSize();
  settings.skip = o.compensate ? latency : 0;
  settings.playing = o.playing;
  settings.stop = stop;
  // The bar is drawn only on a terminal, so a redirected error stream gets none.
  ProgressBar progress(stderr, !o.quiet && isatty(STDERR_FILENO), in.SampleRate());
  const RenderResult result = RenderStream(p, in, key.get(), writer, settings, &progress);
  progress.Clear();
  // The sessions end at plug-in time, which includes the skipped frames. The automation finishes
  // before the recorder, through which its data is written, and before the editor, whose pointer
  // it was given.
  if (automation) automation->Finish(result.frames + settings.skip);
  if (recorder && !recorder->Finish())
    Fail(ExitCode::Output, "cannot write the automation file '" + o.automationOut + "'");
  if (editor) {
    editor->Finish(result.frames + settings.skip, o.editorPng);
    editor.reset();
  }

  // Saved after the render, so the record holds the state the run ended with, and before the files
  // are finished and renamed below.
  if (!o.stateOut.empty()) {
    const std::vector<uint8_t> bytes = plug.SaveState();
    if (!stateFile.WriteAll(bytes.data(), bytes.size()))
      Fail(ExitCode::Output, "cannot write the state file '" + o.stateOut + "'");
  }
  // Both closed (their data handed to the file system) before either is renamed into place, so
  // a late failure leaves neither.
  if (!outFile.Finish(&error) || !stateFile.Finish(&error) || !automationFile.Finish(&error) ||
      !outFile.Commit(&error) || !stateFile.Commit(&error) || !automationFile.Commit(&error))
    Fail(ExitCode::Output, error);
  // Printed only once all the files are in place. For speed, 441000 frames at 44100 Hz are 10
  // seconds, and rendering them in 0.5 seconds shows 20.0x; an elapsed time of zero shows 0.0.
  if (!o.quiet) {
    const double audioSeconds = static_cast<double>(result.frames) / in.SampleRate();
    std::printf("rendered %lld frames at %d Hz, latency %d samples%s, %.1fx real time\n", result.frames,
                in.SampleRate(), latency, o.compensate ? " (compensated)" : "",
                result.seconds > 0 ? audioSeconds / result.seconds : 0.0);
  }
  return 0;
}
