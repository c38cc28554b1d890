// The function-code table, driven through plugMain in this process. Instances are made without
// a GL context, so everything but GL instantiation and frames is reachable here.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "effect/kerbstitch.h"
#include "ffgl/ffgl_abi.h"

// Declared by hand so that the tests can call the entry point directly; the signature has to agree
// with the definition linked into this program.
FF_EXPORT ffgl::FFMixed FF_CALL plugMain(uint32_t functionCode, ffgl::FFMixed input, void* instance);
FF_EXPORT void FF_CALL SetLogCallback(ffgl::LogFn log);

namespace {

using ffgl::FF_FAIL;
using ffgl::FFMixed;

// Leaving out the instance passes null, which is how the prototype is queried. Leaving out the
// input as well stands for a missing record in the checks below, such as the one on
// kGetParameterGroup.
FFMixed call(uint32_t code, FFMixed input = ffgl::mixedFromUInt(0), void* instance = nullptr) {
  return plugMain(code, input, instance);
}
// Reads the answer as an integer, so it suits codes that return a status, a count or a type.
// Strings and floats go through call or callP and are unpacked by the caller.
uint32_t callU(uint32_t code, uint32_t value, void* instance = nullptr) {
  return call(code, ffgl::mixedFromUInt(value), instance).UIntValue;
}
// The record stays the caller's. Some codes write their answer into it, so a test may have to read
// the record after the call as well as the returned value.
template <typename T>
FFMixed callP(uint32_t code, T* record, void* instance = nullptr) {
  return call(code, ffgl::mixedFromPointer(record), instance);
}
// A null answer becomes a visible word, so a missing string fails its comparison with a readable
// message and cannot be taken for an empty one.
std::string text(FFMixed m) { return m.PointerValue ? static_cast<const char*>(m.PointerValue) : "<null>"; }

TEST(Entry, DescribesThePlugin) {
  EXPECT_EQ(callU(ffgl::kGetNumParameters, 0), 86u);  // creates the prototype on demand
  const auto* info = static_cast<const ffgl::PluginInfo*>(call(ffgl::kGetInfo).PointerValue);
  // ASSERT rather than EXPECT, because the lines below read through the pointer.
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->apiMajor, 2u);
  EXPECT_EQ(info->apiMinor, 1u);
  EXPECT_EQ(std::string(info->uniqueId, 4), "Qz7K");
  // The length is given because "Tarvo Kerbstitch" fills all 16 characters and leaves no room
  // among them for a terminator; reading it as a C string could run on into the next field.
  EXPECT_EQ(std::string(info->name, 16), "Tarvo Kerbstitch");
  EXPECT_EQ(info->type, ffgl::kTypeEffect);
  const auto* ext = static_cast<const ffgl::PluginExtendedInfo*>(call(ffgl::kGetExtendedInfo).PointerValue);
  ASSERT_NE(ext, nullptr);
  EXPECT_EQ(ext->major, 1u);
  EXPECT_EQ(ext->minor, 0u);
  EXPECT_STREQ(ext->description,
               "Cuts every Advanced Output slice along curved corners, with inner lines, fans and moving colour "
               "stripes.");
  EXPECT_NE(ext->about, nullptr);
  EXPECT_EQ(ext->extendedDataSize, 0u);
  EXPECT_EQ(ext->extendedData, nullptr);
}

TEST(Entry, AnswersPrototypeQueries) {
  struct Case {
    uint32_t code;
    // A parameter index for the parameter codes and a capability number for kGetPluginCaps. Host
    // indices run from 0 to 85, so 86 is the first one past the end.
    uint32_t input;
    // FF_FAIL is compared like any other number. Past the end the codes differ:
    // kGetNumParameterElements fails at 86, while kGetNumFileExtensions answers 0 there, as it
    // does for a parameter that is not a file.
    uint32_t expected;
  };
  const Case cases[] = {
      {ffgl::kGetParameterType, 33, ffgl::kParamHue},
      {ffgl::kGetParameterType, 8, ffgl::kParamFile},
      {ffgl::kGetParameterType, 86, FF_FAIL},
      {ffgl::kGetPluginCaps, ffgl::kCapSetTime, 1},
      {ffgl::kGetPluginCaps, ffgl::kCapMinInputFrames, 1},
      {ffgl::kGetPluginCaps, ffgl::kCapMaxInputFrames, 1},
      {ffgl::kGetPluginCaps, ffgl::kCapTopLeftTextureOrientation, 0},
      {ffgl::kGetPluginCaps, 4, 0},
      {ffgl::kGetPluginCaps, 12345, 0},
      {ffgl::kGetNumParameterElements, 10, 11},  // "Look"
      {ffgl::kGetNumParameterElements, 58, 0},   // "Glow" has no items
      {ffgl::kGetNumParameterElements, 86, FF_FAIL},
      {ffgl::kGetParameterUsage, 0, 0},
      {ffgl::kGetParameterUsage, 86, FF_FAIL},
      {ffgl::kGetPluginShortName, 0, 0},
      {ffgl::kInitialise, 0, 0},
      {ffgl::kGetNumFileExtensions, 8, 1},
      {ffgl::kGetNumFileExtensions, 0, 0},
      {ffgl::kGetNumFileExtensions, 86, 0},
      {ffgl::kGetParameterVisibility, 63, 1},
      {ffgl::kGetParameterVisibility, 64, 1},
      {ffgl::kGetNumParameterElements, 64, 2},  // "Polygon Slices"
      {ffgl::kGetNumParameterElements, 65, 7},  // "Slice Order"
      {ffgl::kGetNumParameterElements, 67, 8},  // "Chase"
      {ffgl::kGetParameterVisibility, 70, 1},
      {ffgl::kGetNumParameterElements, 71, 3},  // "Marquee"
      {ffgl::kGetNumParameterElements, 75, 6},  // "Marquee Sync"
      {ffgl::kGetNumParameterElements, 76, 3},  // "Marquee Lines"
      {ffgl::kGetParameterVisibility, 77, 1},
      {ffgl::kGetNumParameterElements, 80, 4},  // "Draw"
      {ffgl::kGetNumParameterElements, 82, 6},  // "Draw Cycle"
      {ffgl::kGetNumParameterElements, 84, 2},  // "Draw From"
      {ffgl::kGetParameterVisibility, 85, 1},
      {ffgl::kGetParameterVisibility, 86, FF_FAIL},
      {ffgl::kGetNumElementSeparators, 0, 0},
      {ffgl::kEnablePluginCap, ffgl::kCapTopLeftTextureOrientation, FF_FAIL},
  };
  for (const Case& c : cases) {
    // The rows have no names, so the code and input are printed to identify the one that failed;
    // the loop then carries on with the rest.
    EXPECT_EQ(callU(c.code, c.input), c.expected) << "code " << c.code << " input " << c.input;
  }
}

TEST(Entry, AnswersNamesDefaultsAndItems) {
  EXPECT_EQ(text(call(ffgl::kGetParameterName, ffgl::mixedFromUInt(63))), "Source Mix");
  EXPECT_EQ(text(call(ffgl::kGetParameterName, ffgl::mixedFromUInt(36))), "Color 1_alpha");
  EXPECT_EQ(text(call(ffgl::kGetParameterName, ffgl::mixedFromUInt(64))), "Polygon Slices");
  EXPECT_EQ(text(call(ffgl::kGetParameterName, ffgl::mixedFromUInt(70))), "Chase Dim");
  EXPECT_EQ(text(call(ffgl::kGetParameterName, ffgl::mixedFromUInt(77))), "Dash Softness");
  EXPECT_EQ(text(call(ffgl::kGetParameterName, ffgl::mixedFromUInt(79))), "Resync");
  EXPECT_EQ(text(call(ffgl::kGetParameterName, ffgl::mixedFromUInt(80))), "Draw");
  EXPECT_EQ(text(call(ffgl::kGetParameterName, ffgl::mixedFromUInt(85))), "Draw Hold");
  EXPECT_EQ(call(ffgl::kGetParameterName, ffgl::mixedFromUInt(86)).PointerValue, nullptr);

  // "Glow", 0.6 of 0..3: normalised, as values travel until a host asks for ranges.
  EXPECT_FLOAT_EQ(ffgl::floatFromMixed(call(ffgl::kGetParameterDefault, ffgl::mixedFromUInt(58))), 0.2f);
  EXPECT_EQ(text(call(ffgl::kGetParameterDefault, ffgl::mixedFromUInt(8))), "");
  EXPECT_EQ(text(call(ffgl::kGetParameterDefault, ffgl::mixedFromUInt(4))), "");
  EXPECT_EQ(callU(ffgl::kGetParameterDefault, 86), FF_FAIL);

  // The query holds the parameter index, then the item index counted from 0. "Look" has 11 items,
  // so 3 is its fourth and 11 is the first past the end.
  ffgl::ElementQuery look{10, 3};
  EXPECT_EQ(text(callP(ffgl::kGetParameterElementName, &look)), "Star Fans");
  EXPECT_FLOAT_EQ(ffgl::floatFromMixed(callP(ffgl::kGetParameterElementValue, &look)), 3.0f);
  ffgl::ElementQuery past{10, 11};
  EXPECT_EQ(callP(ffgl::kGetParameterElementName, &past).PointerValue, nullptr);
  // A bad item is reported in the form of the answer expected: a null pointer where a name was
  // asked for, FF_FAIL where a value was.
  EXPECT_EQ(callP(ffgl::kGetParameterElementValue, &past).UIntValue, FF_FAIL);
  EXPECT_EQ(call(ffgl::kGetParameterElementName).PointerValue, nullptr);

  // Parameter 8 has a single extension, so index 1 is already past the end. Parameter 0 is not a
  // file parameter and has none even at index 0.
  ffgl::FileExtensionQuery xml{8, 0}, second{8, 1}, notFile{0, 0};
  EXPECT_EQ(text(callP(ffgl::kGetFileExtension, &xml)), "xml");
  EXPECT_EQ(callP(ffgl::kGetFileExtension, &second).PointerValue, nullptr);
  EXPECT_EQ(callP(ffgl::kGetFileExtension, &notFile).PointerValue, nullptr);

  ffgl::SeparatorQuery sep{0, 0};
  EXPECT_EQ(callP(ffgl::kGetElementSeparator, &sep).UIntValue, FF_FAIL);

  // The refusal also writes to the record: the requested 64 by 64 must come back as 0 by 0.
  ffgl::ThumbnailRecord thumb{64, 64, nullptr};
  EXPECT_EQ(callP(ffgl::kGetThumbnail, &thumb).UIntValue, FF_FAIL);
  EXPECT_EQ(thumb.width, 0u);
  EXPECT_EQ(thumb.height, 0u);
}

TEST(Entry, CopiesGroupsWithoutTerminatorAndNeverPastTheBuffer) {
  struct Case {
    uint32_t code;
    uint32_t index;
    // The size the callee is told, which may be less than the 16 bytes really there; an overrun
    // then shows up as a lost '#' instead of damaging memory.
    uint32_t size;
    uint32_t result;
    const char* written;  // the buffer's contents afterwards, '#' where nothing was written
  };
  // The whole size is available for text: "Colors" cut to 3 gives "Col" and cut to 1 gives "C".
  // Size 0 is refused. An index past the end and a display name at 33 both succeed without
  // writing, so a host cannot learn from the status alone whether text arrived.
  const Case cases[] = {
      {ffgl::kGetParameterGroup, 33, 16, 0, "Colors##########"},
      {ffgl::kGetParameterGroup, 33, 3, 0, "Col#############"},
      {ffgl::kGetParameterGroup, 33, 1, 0, "C###############"},
      {ffgl::kGetParameterGroup, 33, 0, FF_FAIL, "################"},
      {ffgl::kGetParameterGroup, 64, 16, 0, "Slices##########"},
      {ffgl::kGetParameterGroup, 70, 16, 0, "Stage###########"},
      {ffgl::kGetParameterGroup, 77, 16, 0, "Marquee#########"},
      {ffgl::kGetParameterGroup, 85, 16, 0, "Draw############"},
      {ffgl::kGetParameterGroup, 86, 16, 0, "################"},
      {ffgl::kGetParameterDisplayName, 33, 16, 0, "################"},
      {ffgl::kGetParameterDisplayName, 33, 0, FF_FAIL, "################"},
  };
  for (const Case& c : cases) {
    char buffer[17];
    std::memset(buffer, '#', 16);
    // The test supplies its own terminator, in a 17th byte outside every size used, so the buffer
    // can be compared as a string. Were the callee to write a terminator after the text, the
    // string would end early and the comparison would fail.
    buffer[16] = '\0';
    ffgl::StringQuery q{c.index, buffer, c.size};
    EXPECT_EQ(callP(c.code, &q).UIntValue, c.result) << c.code << " " << c.index << " " << c.size;
    EXPECT_STREQ(buffer, c.written) << c.code << " " << c.index << " " << c.size;
  }
  EXPECT_EQ(call(ffgl::kGetParameterGroup).UIntValue, FF_FAIL);
  // The size is valid here, so the refusal can only come from the null buffer.
  ffgl::StringQuery nullBuffer{0, nullptr, 8};
  EXPECT_EQ(callP(ffgl::kGetParameterGroup, &nullBuffer).UIntValue, FF_FAIL);
}

TEST(Entry, RefusesUnhandledCodesAndMissingInstances) {
  // Both lists are sent with input 0 and a null instance, so a handler has to refuse before it
  // reads anything through the instance.
  for (uint32_t code : {1u, 3u, 11u, 12u, 14u, 24u, 25u, 26u, 27u, 28u, 29u, 30u, 52u, 100u, 0xFFFFFFFFu}) {
    EXPECT_EQ(callU(code, 0), FF_FAIL) << code;
  }
  for (uint32_t code : {7u, 8u, 9u, 16u, 17u, 19u, 20u, 21u, 22u, 23u, 37u, 38u, 39u, 40u, 46u}) {
    EXPECT_EQ(callU(code, 0), FF_FAIL) << code;
  }
}

TEST(Entry, DrivesAnInstanceThroughTheTable) {
  // Constructed directly because kInstantiateGL needs a GL context. The test does not delete the
  // instance itself but hands it to kDeinstantiateGL at the end.
  auto* instance = new Kerbstitch();
  void* h = instance;

  // Values travel as 0..1 here and only the display uses real units: 0.5 of the range 0..3 reads
  // back as 0.5 and displays as "1.50". This holds as long as nothing in this program sends
  // kGetRange, which would switch the whole process to real units.
  ffgl::SetParameterRecord setGlow{58, ffgl::mixedFromFloat(0.5f)};
  EXPECT_EQ(callP(ffgl::kSetParameter, &setGlow, h).UIntValue, 0u);
  EXPECT_FLOAT_EQ(ffgl::floatFromMixed(call(ffgl::kGetParameter, ffgl::mixedFromUInt(58), h)), 0.5f);
  EXPECT_EQ(text(call(ffgl::kGetParameterDisplay, ffgl::mixedFromUInt(58), h)), "1.50");

  const char* filter = "left; top";
  ffgl::SetParameterRecord setText{4, ffgl::mixedFromPointer(filter)};
  EXPECT_EQ(callP(ffgl::kSetParameter, &setText, h).UIntValue, 0u);
  EXPECT_EQ(text(call(ffgl::kGetParameter, ffgl::mixedFromUInt(4), h)), "left; top");
  // A record that carries a null text is accepted, unlike the null record a few lines below, which
  // is refused.
  ffgl::SetParameterRecord nullText{8, ffgl::mixedFromPointer(nullptr)};
  EXPECT_EQ(callP(ffgl::kSetParameter, &nullText, h).UIntValue, 0u);
  ffgl::SetParameterRecord past{86, ffgl::mixedFromFloat(0.5f)};
  EXPECT_EQ(callP(ffgl::kSetParameter, &past, h).UIntValue, FF_FAIL);
  EXPECT_EQ(call(ffgl::kSetParameter, ffgl::mixedFromPointer(nullptr), h).UIntValue, FF_FAIL);

  // The effect has one input, so index 0 is answered and index 1 is past the end.
  EXPECT_EQ(callU(ffgl::kGetInputStatus, 0, h), 1u);
  EXPECT_EQ(callU(ffgl::kGetInputStatus, 1, h), FF_FAIL);

  // What the host tells an instance about itself is accepted with a record and refused without
  // one; the bar phase and tempo are the clocks' (the frame tests follow them), the rest is kept
  // for the host's own sake only.
  double time = 12.5;
  ffgl::BeatInfo beat{128.0f, 0.25f};
  ffgl::HostInfo host{"Host", "7.22"};
  ffgl::Viewport vp{1, 2, 640, 360};
  // The sample rate, connect and disconnect codes carry a plain number, not a record, which is why
  // they are absent from the null-record list that follows.
  const std::pair<uint32_t, ffgl::FFMixed> accepted[] = {
      {ffgl::kSetTime, ffgl::mixedFromPointer(&time)},     {ffgl::kSetBeatInfo, ffgl::mixedFromPointer(&beat)},
      {ffgl::kSetHostInfo, ffgl::mixedFromPointer(&host)}, {ffgl::kSetSampleRate, ffgl::mixedFromUInt(48000)},
      {ffgl::kResize, ffgl::mixedFromPointer(&vp)},        {ffgl::kConnect, ffgl::mixedFromUInt(0)},
      {ffgl::kDisconnect, ffgl::mixedFromUInt(0)},
  };
  for (const auto& a : accepted) EXPECT_EQ(call(a.first, a.second, h).UIntValue, 0u) << a.first;
  // The instance is valid, so each refusal must come from the null record. For kProcessOpenGL it
  // also has to come before any GL call, as no context is current.
  for (uint32_t code : {ffgl::kSetTime, ffgl::kSetBeatInfo, ffgl::kSetHostInfo, ffgl::kResize,
                        ffgl::kSetParameterElementValue, ffgl::kGetParameterEvents, ffgl::kProcessOpenGL}) {
    EXPECT_EQ(call(code, ffgl::mixedFromPointer(nullptr), h).UIntValue, FF_FAIL) << code;
  }

  // Item 2 of "Look" is declared with value 2. Setting it to 7 has to change this instance alone,
  // so the same query is made once with the instance and once without.
  ffgl::SetElementValueRecord element{10, 2, ffgl::mixedFromFloat(7.0f)};
  EXPECT_EQ(callP(ffgl::kSetParameterElementValue, &element, h).UIntValue, 0u);
  ffgl::ElementQuery q{10, 2};
  EXPECT_FLOAT_EQ(ffgl::floatFromMixed(callP(ffgl::kGetParameterElementValue, &q, h)), 7.0f);
  // The prototype's declaration is its own.
  EXPECT_FLOAT_EQ(ffgl::floatFromMixed(callP(ffgl::kGetParameterElementValue, &q)), 2.0f);
  ffgl::SetElementValueRecord badElement{10, 11, ffgl::mixedFromFloat(7.0f)};
  EXPECT_EQ(callP(ffgl::kSetParameterElementValue, &badElement, h).UIntValue, FF_FAIL);

  EXPECT_EQ(callU(ffgl::kDeinstantiateGL, 0, h), 0u);
}

TEST(Entry, ReportsParameterEventsInHostOrder) {
  auto* instance = new Kerbstitch();
  void* h = instance;
  // Set in the opposite order to the one expected back. A colour takes several host parameters, so
  // table index 34 begins at host index 37, while index 29, before the colours, is the same in
  // both.
  instance->setParamColor(34, 0x0030FF);  // host 37, 38, 39
  instance->setParamValue(29, 5);         // host 29

  // A null event buffer asks only how many events wait. It must not use them up: the read after it
  // still starts at host 29.
  ffgl::ParamEventsRecord countOnly{0, nullptr};
  EXPECT_EQ(callP(ffgl::kGetParameterEvents, &countOnly, h).UIntValue, 0u);
  EXPECT_EQ(countOnly.count, 4u);

  // The record's count is the buffer's capacity going in and the number written coming out. With
  // room for 2, the four waiting events are split, 29 and 37 now and 38 and 39 for a later call.
  std::vector<ffgl::ParamEvent> events(2);
  ffgl::ParamEventsRecord some{2, events.data()};
  EXPECT_EQ(callP(ffgl::kGetParameterEvents, &some, h).UIntValue, 0u);
  ASSERT_EQ(some.count, 2u);
  EXPECT_EQ(events[0].index, 29u);
  EXPECT_EQ(events[1].index, 37u);
  EXPECT_EQ(events[0].flags, ffgl::kEventValue);

  // No room but a real buffer is a read of nothing, not a request for the count: it reports 0
  // although two events still wait, and leaves them waiting.
  ffgl::ParamEventsRecord none{0, events.data()};
  EXPECT_EQ(callP(ffgl::kGetParameterEvents, &none, h).UIntValue, 0u);
  EXPECT_EQ(none.count, 0u);

  // Clears the two events already read, so that old entries cannot pass for new ones. This comes
  // before the record is made because growing the vector may move its storage, and the record
  // keeps the pointer.
  events.assign(8, ffgl::ParamEvent{});
  ffgl::ParamEventsRecord rest{8, events.data()};
  EXPECT_EQ(callP(ffgl::kGetParameterEvents, &rest, h).UIntValue, 0u);
  ASSERT_EQ(rest.count, 2u);
  EXPECT_EQ(events[0].index, 38u);
  EXPECT_EQ(events[1].index, 39u);
  // This record still holds the 4 from its first use, so a 0 afterwards shows that the count was
  // written and that the queue is empty.
  EXPECT_EQ(callP(ffgl::kGetParameterEvents, &countOnly, h).UIntValue, 0u);
  EXPECT_EQ(countOnly.count, 0u);
  EXPECT_EQ(callU(ffgl::kDeinstantiateGL, 0, h), 0u);
}

TEST(Entry, InstantiationWithoutGlFailsForGood) {
  // No GL context is current in this program, so the entry points cannot load.
  ffgl::Viewport vp{0, 0, 64, 64};
  EXPECT_EQ(callP(ffgl::kInstantiateGL, &vp).UIntValue, FF_FAIL);
  // Asked again with the same viewport, it has to refuse in the same way: the first failure must
  // not leave anything behind that lets a second attempt succeed.
  EXPECT_EQ(callP(ffgl::kInstantiateGL, &vp).UIntValue, FF_FAIL);
  EXPECT_EQ(call(ffgl::kInstantiateGL, ffgl::mixedFromPointer(nullptr)).UIntValue, FF_FAIL);
}

TEST(Entry, DeinitialisesWithAndWithoutAPrototype) {
  SetLogCallback([](const char*) { FAIL() << "the log callback is never called"; });
  EXPECT_EQ(callU(ffgl::kInitialise, 0), 0u);
  EXPECT_EQ(callU(ffgl::kDeinitialise, 0), 0u);
  // Nothing has been asked for since the previous kDeinitialise, so there is no prototype left to
  // release, and the call must still succeed.
  EXPECT_EQ(callU(ffgl::kDeinitialise, 0), 0u);
  EXPECT_EQ(callU(ffgl::kGetNumParameters, 0), 86u);  // a new prototype on demand
  EXPECT_EQ(callU(ffgl::kDeinitialise, 0), 0u);
  SetLogCallback(nullptr);
}

}  // namespace
