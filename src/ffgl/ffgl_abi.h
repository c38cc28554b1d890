// The FFGL 2.1 host ABI as the host sees it: records in natural C layout on x64, the function
// codes and the constants. Nothing here has behaviour; the dispatch lives in the shell.
#pragma once

#include <cstdint>

#if defined(_WIN32)
// C linkage keeps the exported name unmangled, so the host can look it up by name.
#define FF_EXPORT extern "C" __declspec(dllexport)
// x64 has a single calling convention and ignores __stdcall; the macro matters for 32-bit builds.
#define FF_CALL __stdcall
#else
// Keeps the symbol exported even when the library is built with hidden visibility.
#define FF_EXPORT extern "C" __attribute__((visibility("default")))
#define FF_CALL
#endif

namespace ffgl {

// An integer, a float travelling as its bits in the low 32 bits, or a pointer.
union FFMixed {
  // Shares its storage with the low half of the pointer on little-endian x64, so writing it leaves
  // the upper 32 bits as they were.
  uint32_t UIntValue;
  void* PointerValue;
};
static_assert(sizeof(FFMixed) == 8, "FFMixed is 8 bytes on x64");

constexpr uint32_t kSuccess = 0;
// Read as a float these bits are a NaN, so a caller has to check for failure before decoding a
// result.
constexpr uint32_t FF_FAIL = 0xFFFFFFFFu;
constexpr uint32_t kYes = 1;
constexpr uint32_t kNo = 0;

enum PluginType : uint32_t { kTypeEffect = 0, kTypeSource = 1, kTypeMixer = 2 };

// The values are part of the ABI, gaps included. The four from 200 on are the components of a
// colour, which is why one colour descriptor takes four host indices.
enum ParamType : uint32_t {
  kParamBoolean = 0,
  kParamEvent = 1,
  kParamStandard = 10,
  kParamOption = 11,
  kParamInteger = 13,
  kParamFile = 14,
  kParamText = 100,
  kParamHue = 200,
  kParamSaturation = 201,
  kParamBrightness = 202,
  kParamAlpha = 203,
};

enum Capability : uint32_t {
  kCapSetTime = 5,
  kCapMinInputFrames = 10,
  kCapMaxInputFrames = 11,
  kCapTopLeftTextureOrientation = 16,
};

// Single bits, so several changes of one parameter combine: visibility and value together are 0x1
// | 0x4 = 0x5.
enum ParamEventFlag : uint64_t {
  kEventVisibility = 0x1,
  kEventDisplayName = 0x2,
  kEventValue = 0x4,
  kEventElements = 0x8,
};

// The host sends these numbers, so an entry keeps its value for good and the gaps are not to be
// closed.
enum FunctionCode : uint32_t {
  kGetInfo = 0,
  kDeinitialise = 2,
  kGetNumParameters = 4,
  kGetParameterName = 5,
  kGetParameterDefault = 6,
  kGetParameterDisplay = 7,
  kSetParameter = 8,
  kGetParameter = 9,
  kGetPluginCaps = 10,
  kGetExtendedInfo = 13,
  kGetParameterType = 15,
  kGetInputStatus = 16,
  kProcessOpenGL = 17,
  kInstantiateGL = 18,
  kDeinstantiateGL = 19,
  kSetTime = 20,
  kConnect = 21,
  kDisconnect = 22,
  kResize = 23,
  kGetNumParameterElements = 31,
  kGetParameterUsage = 32,
  kGetPluginShortName = 33,
  kInitialise = 34,
  kGetParameterElementName = 35,
  kGetParameterElementValue = 36,
  kSetParameterElementValue = 37,
  kSetBeatInfo = 38,
  kSetHostInfo = 39,
  kSetSampleRate = 40,
  kGetRange = 41,
  kGetThumbnail = 42,
  kGetNumFileExtensions = 43,
  kGetFileExtension = 44,
  kGetParameterVisibility = 45,
  kGetParameterEvents = 46,
  kGetNumElementSeparators = 47,
  kGetElementSeparator = 48,
  kEnablePluginCap = 49,
  kGetParameterGroup = 50,
  kGetParameterDisplayName = 51,
};

// The two character arrays have fixed widths and do not promise a terminator: a four-character
// identifier or a 16-character name fills its array completely. Read them by length, not as C
// strings.
struct PluginInfo {
  uint32_t apiMajor;
  uint32_t apiMinor;
  char uniqueId[4];
  char name[16];
  uint32_t type;
};

// The two pointers start at offset 8. Four bytes of padding follow extendedDataSize to align the
// last pointer at 32, which makes 40 bytes.
struct PluginExtendedInfo {
  uint32_t major;
  uint32_t minor;
  const char* description;
  const char* about;
  uint32_t extendedDataSize;
  void* extendedData;
};

struct Viewport {
  uint32_t x, y, width, height;
};

struct Texture {
  uint32_t width, height, hardwareWidth, hardwareHeight, glName;
};

// `inputs` points to an array of texture pointers, not to textures. Padding after inputCount and
// after hostFbo brings the record to 24 bytes.
struct ProcessOpenGLRecord {
  uint32_t inputCount;
  Texture** inputs;
  uint32_t hostFbo;
};

struct SetParameterRecord {
  uint32_t index;
  FFMixed value;
};

struct ElementQuery {
  uint32_t index;
  uint32_t element;
};

// The two indices fill the first 8 bytes, so the value is aligned without padding, unlike in
// SetParameterRecord, where 4 bytes of padding precede it.
struct SetElementValueRecord {
  uint32_t index;
  uint32_t element;
  FFMixed value;
};

struct BeatInfo {
  float bpm;
  float barPhase;
};

struct HostInfo {
  const char* name;
  const char* version;
};

struct RangeRecord {
  uint32_t index;
  float min;
  float max;
};

struct ThumbnailRecord {
  uint32_t width;
  uint32_t height;
  void* pixels;
};

struct FileExtensionQuery {
  uint32_t index;
  uint32_t extensionIndex;
};

// The 64-bit flags need alignment to 8, so the index is followed by 4 bytes of padding.
struct ParamEvent {
  uint32_t index;
  uint64_t flags;
};

struct ParamEventsRecord {
  uint32_t count;
  ParamEvent* events;
};

struct StringQuery {
  uint32_t index;
  char* buffer;
  uint32_t bufferSize;
};

struct SeparatorQuery {
  uint32_t index;
  uint32_t separator;
};

// These stop the build when a changed field or packing option alters a record's size. They do not
// notice two fields of equal size trading places, so the order needs care by hand.
static_assert(sizeof(PluginInfo) == 32, "plug-in information record");
static_assert(sizeof(PluginExtendedInfo) == 40, "extended information record");
static_assert(sizeof(Viewport) == 16, "viewport record");
static_assert(sizeof(Texture) == 20, "texture record");
static_assert(sizeof(ProcessOpenGLRecord) == 24, "processing record");
static_assert(sizeof(SetParameterRecord) == 16, "set parameter record");
static_assert(sizeof(ElementQuery) == 8, "element query record");
static_assert(sizeof(SetElementValueRecord) == 16, "set element value record");
static_assert(sizeof(BeatInfo) == 8, "beat information record");
static_assert(sizeof(HostInfo) == 16, "host information record");
static_assert(sizeof(RangeRecord) == 12, "range record");
static_assert(sizeof(ThumbnailRecord) == 16, "thumbnail record");
static_assert(sizeof(FileExtensionQuery) == 8, "file extension query record");
static_assert(sizeof(ParamEvent) == 16, "parameter event record");
static_assert(sizeof(ParamEventsRecord) == 16, "parameter events record");
static_assert(sizeof(StringQuery) == 24, "string query record");
static_assert(sizeof(SeparatorQuery) == 8, "separator query record");

// Floats travel in the low 32 bits of an FFMixed.
inline FFMixed mixedFromFloat(float f) {
  FFMixed m;
  // Clears all 64 bits first, because the float fills the low half alone and the rest would be
  // indeterminate.
  m.PointerValue = nullptr;
  static_assert(sizeof(float) == sizeof(uint32_t), "float is 32 bits");
  // Copies the bits without converting the number: 1.0f travels as 0x3F800000, not as 1.
  __builtin_memcpy(&m.UIntValue, &f, sizeof f);
  return m;
}
inline float floatFromMixed(FFMixed m) {
  float f;
  __builtin_memcpy(&f, &m.UIntValue, sizeof f);
  return f;
}
inline FFMixed mixedFromUInt(uint32_t u) {
  FFMixed m;
  m.PointerValue = nullptr;
  m.UIntValue = u;
  return m;
}
inline FFMixed mixedFromPointer(const void* p) {
  FFMixed m;
  // The union has no const pointer, so constness is lost here; whoever receives the value must not
  // write through it unless the target is writable.
  m.PointerValue = const_cast<void*>(p);
  return m;
}

using PlugMainFn = FFMixed(FF_CALL*)(uint32_t functionCode, FFMixed input, void* instance);
using LogFn = void (*)(const char*);
using SetLogCallbackFn = void(FF_CALL*)(LogFn);

}  // namespace ffgl
