// libFuzzer harness over the host entry: random sequences of function codes with well-formed and
// hostile records, against the prototype and real GL instances, on a software GL context made
// once. The host ABI passes raw instance addresses, so the harness only ever passes handles it got
// from instantiation and forgets each one at its de-instantiation; everything else is fair game.
// Records live in heap blocks of exactly their size, so reading or writing past one is reported.
#include <fuzzer/FuzzedDataProvider.h>
#include <glad/gl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ffgl/ffgl_abi.h"
#include "host/gl_context.h"
#include "host/gl_objects.h"

// Plays a host against plugMain: each input is decoded into at most 48 calls, whose records are
// built on the heap with some fields deliberately wrong. LLVMFuzzerInitialize builds one shared
// world (GL context, textures, framebuffer, preset files) before the first input, and every input
// reuses it. LLVMFuzzerTestOneInput keeps the list of live handles, oneCall draws a code and
// checks its answer, and frame does the same for drawing. A broken promise traps, while a refusal
// of bad input is an accepted answer. Each input ends its own instances, so the next one starts
// with none.
FF_EXPORT ffgl::FFMixed FF_CALL plugMain(uint32_t functionCode, ffgl::FFMixed input, void* instance);

namespace {

// Traps instead of using assert, so the checks also hold in builds with NDEBUG and the fuzzer
// keeps the input that broke one.
void require(bool condition) {
  if (!condition) __builtin_trap();
}

constexpr uint32_t kTargetSize = 48;
// With this many instances alive, an instantiate call returns before it reaches the plug-in.
constexpr size_t kMaxLive = 3;
constexpr size_t kMaxOps = 48;
// The count the plug-in must report. Valid indices are 0 to 85, so 86 itself serves as the first
// index out of range. A changed parameter list needs this number changed too.
constexpr uint32_t kHostParams = 86;
// Has its own case in hostileIndex, so it is drawn far more often than one index among 86 would
// be.
constexpr uint32_t kPresetFileIndex = 8;

// Built by setUpWorld and never deleted, so the context and its objects stay usable until the
// process ends.
struct World {
  kshost::GlContext context;
  kshost::HostTexture input;
  kshost::HostFramebuffer target;
  uint32_t notATexture = 0;
  std::string folder;
  std::vector<std::string> texts;  // hostile texts the host may send
};

World* world = nullptr;

// What the run reached, printed at exit so a run shows it did draw: instances made, frames drawn.
uint64_t instancesMade = 0;
// Counts only the frames the plug-in answered with kSuccess; refused frames leave it alone.
uint64_t framesDrawn = 0;
// A nonzero result from this callback stops the nftw walk, so the first entry that cannot be
// removed ends the clean-up.
int removeEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

void printReach() {
  // FTW_DEPTH visits a folder after its contents, which remove needs because it deletes only empty
  // folders. FTW_PHYS keeps the walk from following symbolic links out of the folder.
  if (world != nullptr && !world->folder.empty()) nftw(world->folder.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
  std::fprintf(stderr, "plugmain_fuzz: instances made %llu, frames drawn %llu\n",
               static_cast<unsigned long long>(instancesMade), static_cast<unsigned long long>(framesDrawn));
}

// A folder of the harness's own, made the current folder and the home of the process, so every
// path a text can name (relative or found through the documents folder) stays inside it.
std::string makeFolder() {
  // A writable array, because mkdtemp replaces the X characters in place. Its result points into
  // this array, and the return copies it into a string before the array is gone.
  char pattern[] = "/tmp/ks-plugmain-fuzz.XXXXXX";
  const char* made = mkdtemp(pattern);
  require(made != nullptr);
  return made;
}

void writeFile(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  require(f != nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// Writes slices 30 wide and 40 high, side by side with gaps of 10, named by number. For i = 2, x
// is 90, so the corners run (90,10), (120,10), (120,50), (90,50) and the name ends in 2.
std::string presetXml(const char* name, int slices) {
  std::string text = "<?xml version=\"1.0\"?>\n<XmlState><ScreenSetup><screens><Screen><layers>";
  for (int i = 0; i < slices; ++i) {
    const int x = 10 + 40 * i;
    text += "<Slice><Params><Param name=\"Name\" value=\"" + std::string(name) + std::to_string(i) +
            "\"/></Params><InputRect><v x=\"" + std::to_string(x) + "\" y=\"10\"/><v x=\"" +
            std::to_string(x + 30) + "\" y=\"10\"/><v x=\"" + std::to_string(x + 30) +
            "\" y=\"50\"/><v x=\"" + std::to_string(x) + "\" y=\"50\"/></InputRect></Slice>";
  }
  return text + "</layers></Screen></screens></ScreenSetup></XmlState>\n";
}

void setUpWorld() {
  world = new World;
  std::string error;
  // Must come first: create also loads the GL entry points that the texture and framebuffer calls
  // below go through. Without a context nothing can be tested, so the run aborts.
  if (!world->context.create(4, 1, &error)) {
    std::fprintf(stderr, "plugmain_fuzz: no GL context: %s\n", error.c_str());
    std::abort();
  }
  world->folder = makeFolder();
  const std::string& f = world->folder;
  // Relative texts such as "one.xml" are resolved from here, so this has to happen before any
  // input runs.
  require(chdir(f.c_str()) == 0);
  setenv("HOME", f.c_str(), 1);
  const std::string product = f + "/Documents/Resolume Arena";
  // Parents are listed before their children, because mkdir makes one level at a time.
  for (const char* sub : {"/Documents", "/Documents/Resolume Arena", "/Documents/Resolume Arena/Preferences",
                          "/Documents/Resolume Arena/Presets", "/Documents/Resolume Arena/Presets/Advanced Output"}) {
    mkdir((f + sub).c_str(), 0700);
  }
  // The preferences name the preset "stage", and the file of that name is written next with three
  // slices.
  writeFile(product + "/Preferences/AdvancedOutput.xml",
            "<?xml version=\"1.0\"?><XmlState><ScreenSetup presetFile=\"stage\"/></XmlState>");
  writeFile(product + "/Presets/Advanced Output/stage.xml", presetXml("stage", 3));
  writeFile(f + "/one.xml", presetXml("one", 1));
  writeFile(f + "/many.xml", presetXml("many", 40));
  // Ends in the middle of an attribute with every element still open, to test a reader that runs
  // out of text.
  writeFile(f + "/broken.xml", "<XmlState><ScreenSetup><screens><Screen><layers><Slice><InputRect><v x=");
  // Holds coordinates that are not finite, and others beyond the limit of 1000000 that
  // slices_fuzz.cpp demands of the points it gets.
  writeFile(f + "/nan.xml", "<XmlState><ScreenSetup><screens><Screen><layers><Slice><InputRect>"
                            "<v x=\"nan\" y=\"inf\"/><v x=\"1e7\" y=\"-1e30\"/><v x=\"1\" y=\"1\"/>"
                            "<v x=\"0\" y=\"0\"/></InputRect></Slice></layers></Screen></screens>"
                            "</ScreenSetup></XmlState>");

  // Mixes readable presets, damaged ones, a missing file, a folder, names longer than a Linux path
  // may be, and bytes that are not valid UTF-8. The absolute entries are built from the harness's
  // own folder, so they stay inside it.
  world->texts = {"",
                  "one.xml",
                  "many.xml",
                  "broken.xml",
                  "nan.xml",
                  f + "/one.xml",
                  "  many.xml \t\n",
                  "missing.xml",
                  f,  // a folder
                  std::string(5000, 'x'),
                  std::string(4096, 'y') + ".xml",
                  "\xff\xfe\xc0\x80 name \xed\xa0\x80",
                  "left;top;cell;;;",
                  "..\\..\\x",
                  "C:x"};

  // Only the first texel is given; the other 15 are zero, hence transparent black.
  const uint8_t pixels[4 * 4 * 4] = {200, 40, 40, 255};
  // The 4 by 4 picture sits in an 8 by 8 texture, so the plug-in is given a picture size that
  // differs from the hardware size.
  world->input = kshost::createTexture(pixels, 4, 4, 8, 8);
  require(world->target.create(kTargetSize, kTargetSize));
  glGenTextures(1, &world->notATexture);
  glDeleteTextures(1, &world->notATexture);  // a name that names nothing any more
}

// The heap blocks of one call: freed when the call's answer has been looked at.
struct Blocks {
  // Each record is its own allocation, so an overrun cannot land unnoticed in a neighbouring
  // record. Growing the vector moves the owners and not the blocks, so pointers handed out earlier
  // stay valid. The blocks are freed as bytes without running destructors, so T must not need one.
  std::vector<std::unique_ptr<uint8_t[]>> owned;
  template <typename T>
  T* make() {
    owned.emplace_back(new uint8_t[sizeof(T)]);
    return new (owned.back().get()) T{};
  }
  template <typename T>
  T* array(size_t n) {
    // An empty array still gets a block of one byte, so its pointer is not null while any read of
    // a T wider than that is out of bounds.
    owned.emplace_back(new uint8_t[n * sizeof(T) + (n == 0 ? 1 : 0)]);
    T* a = reinterpret_cast<T*>(owned.back().get());
    for (size_t i = 0; i < n; ++i) new (&a[i]) T{};
    return a;
  }
  // The bytes are left unset, unlike those of make and array.
  char* buffer(size_t n) {
    owned.emplace_back(new uint8_t[n == 0 ? 1 : n]);
    return reinterpret_cast<char*>(owned.back().get());
  }
};

float hostileFloat(FuzzedDataProvider& in) {
  // Ten fixed values, one draw from the small range around zero, and one of any bit pattern.
  switch (in.ConsumeIntegralInRange<int>(0, 11)) {
    case 0: return 0.0f;
    case 1: return 1.0f;
    case 2: return 0.5f;
    case 3: return -1.0f;
    case 4: return 1e30f;
    case 5: return -1e30f;
    case 6: return std::numeric_limits<float>::quiet_NaN();
    case 7: return std::numeric_limits<float>::infinity();
    case 8: return -std::numeric_limits<float>::infinity();
    case 9: return std::numeric_limits<float>::denorm_min();
    case 10: return in.ConsumeFloatingPointInRange<float>(-2.0f, 2.0f);
    default: {
      // memcpy turns the bits into a float without breaking aliasing rules, and reaches NaN
      // patterns that the fixed case does not.
      const uint32_t bits = in.ConsumeIntegral<uint32_t>();
      float f;
      std::memcpy(&f, &bits, sizeof f);
      return f;
    }
  }
}

uint32_t hostileIndex(FuzzedDataProvider& in) {
  // Two of the six outcomes give an index from 0 to 85; the others are the first index past the
  // end, the largest value, any value at all, and the preset file index.
  switch (in.ConsumeIntegralInRange<int>(0, 5)) {
    case 0: return kHostParams;
    case 1: return 0xFFFFFFFFu;
    case 2: return in.ConsumeIntegral<uint32_t>();
    case 3: return kPresetFileIndex;
    default: return in.ConsumeIntegralInRange<uint32_t>(0, kHostParams - 1);
  }
}

// A text pointer: null, one of the hostile texts, or bytes from the input. Bytes from the input
// lose their slashes, so as a path they can only name something in the harness's folder.
const char* hostileText(FuzzedDataProvider& in, std::string& keep) {
  // Outcomes 2 and 3 both take a listed text, so those make up half of the draws. The characters
  // belong to keep, so the pointer dies when the caller's string is changed or destroyed.
  const int pick = in.ConsumeIntegralInRange<int>(0, 3);
  if (pick == 0) return nullptr;
  if (pick == 1) {
    // May contain zero bytes; the plug-in then sees the text only up to the first of them.
    keep = in.ConsumeRandomLengthString(256);
    for (char& c : keep) {
      if (c == '/') c = '_';
    }
    return keep.c_str();
  }
  keep = world->texts[in.ConsumeIntegralInRange<size_t>(0, world->texts.size() - 1)];
  return keep.c_str();
}

// Reads a returned text to its end: a dangling or unterminated answer is reported here.
void touchText(const void* p) {
  // A null answer is accepted here; callers that need a text must check for it themselves.
  if (p != nullptr) require(std::strlen(static_cast<const char*>(p)) < (1u << 20));
}

void* pickInstance(FuzzedDataProvider& in, const std::vector<void*>& live) {
  // Null comes up in about a quarter of the draws even when instances are alive, so calls without
  // an instance stay covered.
  if (live.empty() || in.ConsumeIntegralInRange<int>(0, 3) == 0) return nullptr;
  return live[in.ConsumeIntegralInRange<size_t>(0, live.size() - 1)];
}

// Compares the whole pointer, because a real address could share its low 32 bits with FF_FAIL.
bool isFailure(ffgl::FFMixed m) { return m.PointerValue == reinterpret_cast<void*>(uintptr_t{ffgl::FF_FAIL}); }

uint32_t callCode(FuzzedDataProvider& in) {
  // Instances, frames and parameter changes are what a live show is made of; they come often.
  switch (in.ConsumeIntegralInRange<int>(0, 15)) {
    // Of 16 outcomes, eight (the default) give a code from 0 to 51, three draw a frame, two set a
    // parameter, one instantiates, one lies just above the known range and one is any number.
    case 0: return in.ConsumeIntegral<uint32_t>();
    case 1: return in.ConsumeIntegralInRange<uint32_t>(52, 86);
    case 2: return ffgl::kInstantiateGL;
    case 3:
    case 4:
    case 5: return ffgl::kProcessOpenGL;
    case 6:
    case 7: return ffgl::kSetParameter;
    default: return in.ConsumeIntegralInRange<uint32_t>(0, 51);
  }
}

void frame(FuzzedDataProvider& in, void* instance, Blocks& blocks) {
  World& w = *world;
  // Also resets the viewport to the whole target, which the default case below relies on after an
  // earlier frame changed it.
  w.target.bind();
  switch (in.ConsumeIntegralInRange<int>(0, 6)) {
    case 0: glViewport(0, 0, 1, 1); break;
    case 1: glViewport(0, 0, 16384, 16384); break;
    case 2: glViewport(0, 0, 0, 0); break;
    case 3: glViewport(-20, 7, 33, 5); break;
    default: break;  // the whole target
  }
  // Picks at most one fault for the record: 0 null record, 1 null texture entry, 2 no inputs, 3
  // too many inputs, 4 null array, 5 unknown framebuffer. Shapes 6 to 9 leave it sound.
  const int shape = in.ConsumeIntegralInRange<int>(0, 9);
  if (shape == 0) {
    plugMain(ffgl::kProcessOpenGL, ffgl::mixedFromPointer(nullptr), instance);
    return;
  }
  auto* texture = blocks.make<ffgl::Texture>();
  *texture = w.input.record();
  // Chosen apart from shape, so both kinds of fault can meet. Three of nine outcomes leave the
  // texture as it is, so about 4/10 x 3/9, or two records in fifteen, are wholly sound.
  switch (in.ConsumeIntegralInRange<int>(0, 8)) {
    case 0: texture->glName = w.notATexture; break;
    case 1: texture->glName = 0; break;
    case 2: texture->glName = w.target.colorTexture; break;  // the picture being drawn into
    case 3: texture->hardwareWidth = 0; texture->hardwareHeight = 0; break;
    case 4: texture->width = 0xFFFFFFFFu; texture->hardwareWidth = 1; break;
    case 5: texture->glName = 0x7FFFFFFFu; break;
    default: break;
  }
  auto** inputs = blocks.array<ffgl::Texture*>(1);
  inputs[0] = shape == 1 ? nullptr : texture;
  auto* record = blocks.make<ffgl::ProcessOpenGLRecord>();
  // Shape 3 claims seven inputs while the array holds one, so a plug-in that walks past the first
  // reads outside the block and is reported.
  record->inputCount = shape == 2 ? 0u : shape == 3 ? 7u : 1u;
  record->inputs = shape == 4 ? nullptr : inputs;
  record->hostFbo = shape == 5 ? 0x5EEDu : w.target.fbo;
  if (plugMain(ffgl::kProcessOpenGL, ffgl::mixedFromPointer(record), instance).UIntValue == ffgl::kSuccess) {
    ++framesDrawn;
  }
  // The host's own state the plug-in must have given back.
  GLint bound = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  // Shape 5 told the plug-in that another framebuffer was the host's, so getting the real one back
  // cannot be demanded there.
  if (shape != 5) require(static_cast<uint32_t>(bound) == w.target.fbo);
  // Hostile textures and viewports may raise GL errors. They are drained without being judged, so
  // they do not carry over into the next frame.
  while (glGetError() != GL_NO_ERROR) {
  }
}

void oneCall(FuzzedDataProvider& in, std::vector<void*>& live) {
  Blocks blocks;
  // Declared outside the switch because the shared call after it still reads the texts they hold.
  std::string keepA, keepB;
  // The order in which bytes are drawn gives a saved input its meaning; moving a draw makes old
  // inputs replay as different calls.
  const uint32_t code = callCode(in);
  void* instance = pickInstance(in, live);
  const bool nullRecord = in.ConsumeIntegralInRange<int>(0, 7) == 0;
  // Cases that either return early or replace this value start from a null input.
  ffgl::FFMixed input = ffgl::mixedFromPointer(nullptr);

  switch (code) {
    case ffgl::kInstantiateGL: {
      if (live.size() >= kMaxLive) return;
      auto* v = blocks.make<ffgl::Viewport>();
      *v = ffgl::Viewport{0, 0, in.ConsumeIntegralInRange<uint32_t>(0, 20000), in.ConsumeIntegralInRange<uint32_t>(0, 20000)};
      world->target.bind();
      const ffgl::FFMixed made = plugMain(code, ffgl::mixedFromPointer(nullRecord ? nullptr : v), nullptr);
      if (nullRecord) require(isFailure(made));
      // A failure is allowed for any size, since both sides may be 0. Only a non-null answer that
      // is not FF_FAIL becomes a handle.
      if (!isFailure(made) && made.PointerValue != nullptr) {
        live.push_back(made.PointerValue);
        ++instancesMade;
      }
      return;
    }
    case ffgl::kDeinstantiateGL: {
      if (instance == nullptr) {
        require(isFailure(plugMain(code, input, nullptr)));
        return;
      }
      world->target.bind();
      require(plugMain(code, input, instance).UIntValue == ffgl::kSuccess);
      // The handle leaves the list at once, so no later draw can pass the freed instance back.
      for (size_t i = 0; i < live.size(); ++i) {
        if (live[i] == instance) {
          live.erase(live.begin() + static_cast<long>(i));
          break;
        }
      }
      return;
    }
    case ffgl::kProcessOpenGL:
      frame(in, instance, blocks);
      return;
    case ffgl::kSetParameter: {
      auto* r = blocks.make<ffgl::SetParameterRecord>();
      r->index = hostileIndex(in);
      // The host sends a text pointer to text parameters and a float to the others; a confused
      // host may send a float to a text parameter, never a made-up pointer.
      if (in.ConsumeBool()) {
        // The index is not consulted, so a text pointer may also reach a parameter that expects a
        // float.
        r->value = ffgl::mixedFromPointer(hostileText(in, keepA));
      } else {
        r->value = ffgl::mixedFromFloat(hostileFloat(in));
        const ffgl::FFMixed type = plugMain(ffgl::kGetParameterType, ffgl::mixedFromUInt(r->index), nullptr);
        // Left alone, the float would be read as an address: 1.0f has the bits 0x3F800000.
        // Overwriting it with null means that text parameters get a null text on this path.
        if (type.UIntValue == ffgl::kParamText || type.UIntValue == ffgl::kParamFile) r->value.PointerValue = nullptr;
      }
      input = ffgl::mixedFromPointer(nullRecord ? nullptr : r);
      break;
    }
    case ffgl::kGetParameterEvents: {
      auto* r = blocks.make<ffgl::ParamEventsRecord>();
      const uint32_t n = in.ConsumeIntegralInRange<uint32_t>(0, 70);
      r->count = n;
      // A null array still goes with the count n, so the plug-in cannot rely on the count alone.
      r->events = in.ConsumeBool() ? blocks.array<ffgl::ParamEvent>(n) : nullptr;
      input = ffgl::mixedFromPointer(nullRecord ? nullptr : r);
      const ffgl::FFMixed out = plugMain(code, input, instance);
      // The count goes in as the room available and comes back as the number of events, which may
      // not exceed that room.
      if (!nullRecord && instance != nullptr && out.UIntValue == ffgl::kSuccess && r->events) require(r->count <= n);
      return;
    }
    case ffgl::kGetParameterGroup:
    case ffgl::kGetParameterDisplayName: {
      auto* q = blocks.make<ffgl::StringQuery>();
      q->index = hostileIndex(in);
      const uint32_t size = in.ConsumeIntegralInRange<uint32_t>(0, 40);
      q->bufferSize = size;
      // The block is exactly bufferSize long, so a terminator written one byte too far is
      // reported.
      q->buffer = in.ConsumeIntegralInRange<int>(0, 5) == 0 ? nullptr : blocks.buffer(size);
      input = ffgl::mixedFromPointer(nullRecord ? nullptr : q);
      const uint32_t out = plugMain(code, input, instance).UIntValue;
      // No room means not even a terminator fits, so the call must fail whatever the index or
      // record.
      if (size == 0) require(out == ffgl::FF_FAIL);
      return;
    }
    case ffgl::kGetParameterElementName:
    case ffgl::kGetParameterElementValue:
    case ffgl::kSetParameterElementValue: {
      auto* r = blocks.make<ffgl::SetElementValueRecord>();
      r->index = hostileIndex(in);
      // Half of the draws stay between 0 and 12 to hit elements that may exist; the rest take any
      // number.
      r->element = in.ConsumeBool() ? in.ConsumeIntegralInRange<uint32_t>(0, 12) : in.ConsumeIntegral<uint32_t>();
      r->value = ffgl::mixedFromFloat(hostileFloat(in));
      input = ffgl::mixedFromPointer(nullRecord ? nullptr : r);
      break;
    }
    case ffgl::kGetFileExtension:
    case ffgl::kGetElementSeparator: {
      auto* q = blocks.make<ffgl::FileExtensionQuery>();
      q->index = hostileIndex(in);
      q->extensionIndex = in.ConsumeIntegralInRange<uint32_t>(0, 3);
      input = ffgl::mixedFromPointer(nullRecord ? nullptr : q);
      break;
    }
    case ffgl::kGetRange: {
      auto* r = blocks.make<ffgl::RangeRecord>();
      r->index = hostileIndex(in);
      input = ffgl::mixedFromPointer(nullRecord ? nullptr : r);
      break;
    }
    case ffgl::kGetThumbnail: {
      auto* r = blocks.make<ffgl::ThumbnailRecord>();
      // Starts at 64 so that the zeros demanded after the call must have been written by the
      // plug-in.
      r->width = 64;
      r->height = 64;
      input = ffgl::mixedFromPointer(nullRecord ? nullptr : r);
      require(plugMain(code, input, instance).UIntValue == ffgl::FF_FAIL);
      if (!nullRecord) require(r->width == 0 && r->height == 0);
      return;
    }
    case ffgl::kSetBeatInfo: {
      auto* b = blocks.make<ffgl::BeatInfo>();
      *b = ffgl::BeatInfo{hostileFloat(in), hostileFloat(in)};
      input = ffgl::mixedFromPointer(nullRecord ? nullptr : b);
      break;
    }
    case ffgl::kSetHostInfo: {
      auto* h = blocks.make<ffgl::HostInfo>();
      h->name = hostileText(in, keepA);
      // Needs its own string: drawing into keepA again would invalidate the pointer already stored
      // in name.
      h->version = hostileText(in, keepB);
      input = ffgl::mixedFromPointer(nullRecord ? nullptr : h);
      break;
    }
    case ffgl::kSetTime: {
      // Half of the times are a widened hostile float, which brings NaN and infinity;
      // ConsumeFloatingPoint gives only finite numbers.
      auto* t = blocks.make<double>();
      *t = in.ConsumeBool() ? static_cast<double>(hostileFloat(in)) : in.ConsumeFloatingPoint<double>();
      input = ffgl::mixedFromPointer(nullRecord ? nullptr : t);
      break;
    }
    case ffgl::kResize: {
      auto* v = blocks.make<ffgl::Viewport>();
      *v = ffgl::Viewport{in.ConsumeIntegral<uint32_t>(), in.ConsumeIntegral<uint32_t>(), in.ConsumeIntegral<uint32_t>(),
                          in.ConsumeIntegral<uint32_t>()};
      input = ffgl::mixedFromPointer(nullRecord ? nullptr : v);
      break;
    }
    // Live handles stay in the list, so later calls may still use these instances after the
    // plug-in was told to deinitialise.
    case ffgl::kDeinitialise:
      world->target.bind();
      require(plugMain(code, input, nullptr).UIntValue == ffgl::kSuccess);
      return;
    // Codes whose input is a plain number (an index, a capability, a rate) or nothing.
    default:
      input = ffgl::mixedFromUInt(in.ConsumeBool() ? hostileIndex(in) : in.ConsumeIntegral<uint32_t>());
      break;
  }

  // Reached by the cases that left the switch with break; those that return have made their own
  // call.
  const ffgl::FFMixed out = plugMain(code, input, instance);
  switch (code) {
    case ffgl::kGetNumParameters:
      require(out.UIntValue == kHostParams);
      break;
    case ffgl::kGetParameterName:
    case ffgl::kGetParameterDisplay:
    case ffgl::kGetParameterElementName:
    case ffgl::kGetFileExtension:
      // Without an instance the answer to this code is not read as a text.
      if (code == ffgl::kGetParameterDisplay && instance == nullptr) break;
      touchText(out.PointerValue);
      break;
    case ffgl::kGetParameter:
    case ffgl::kGetParameterDefault: {
      // Texts come back as pointers, everything else as a float.
      const ffgl::FFMixed type = plugMain(ffgl::kGetParameterType, input, nullptr);
      const bool text = type.UIntValue == ffgl::kParamText || type.UIntValue == ffgl::kParamFile;
      // A float answer must never reach strlen, so the type is asked first. A default needs no
      // instance, but a current value is read as text only when there is one.
      if (text && (code == ffgl::kGetParameterDefault || instance != nullptr)) touchText(out.PointerValue);
      break;
    }
    case ffgl::kGetInfo:
      require(out.PointerValue != nullptr && static_cast<const ffgl::PluginInfo*>(out.PointerValue)->apiMajor == 2);
      break;
    case ffgl::kGetExtendedInfo:
      touchText(static_cast<const ffgl::PluginExtendedInfo*>(out.PointerValue)->description);
      break;
    default:
      // These codes must be refused. A code that reaches this point outside the list has no demand
      // on its answer, only that the call does not crash.
      if ((code >= 24 && code <= 30) || code > 51 || code == 1 || code == 3 || code == 11 || code == 12 ||
          code == 14 || code == ffgl::kEnablePluginCap) {
        require(out.UIntValue == ffgl::FF_FAIL);
      }
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setUpWorld();
  // Registered after the set-up; a failed set-up aborts, and abort does not run exit handlers.
  std::atexit(printReach);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  std::vector<void*> live;
  // Ends at 48 calls or when the bytes run out, whichever comes first, so a long input cannot make
  // a run endless.
  for (size_t op = 0; op < kMaxOps && in.remaining_bytes() > 0; ++op) oneCall(in, live);
  // The host ends what it started; handles given back are never used again.
  world->target.bind();
  // Every handle left here is still alive, since oneCall removes those it ended; none is ended
  // twice.
  for (void* instance : live) require(plugMain(ffgl::kDeinstantiateGL, ffgl::mixedFromUInt(0), instance).UIntValue == 0);
  // Comes after the last instance is gone and must succeed even when the input already made this
  // call itself.
  require(plugMain(ffgl::kDeinitialise, ffgl::mixedFromUInt(0), nullptr).UIntValue == ffgl::kSuccess);
  return 0;
}
