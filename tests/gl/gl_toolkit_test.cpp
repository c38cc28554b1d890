/*
 * Checks the GL toolkit against a live context, from resolving entry points and building programs
 * to instance storage, texture binding and a rendered copy pass. The two rule tables need no
 * context and run as plain tests; the others run on the fixture and compare against its context.
 * Many tests open call counters that replace a loader function pointer for their scope, so where a
 * counter is declared decides which calls it sees. Results are also read back from GL itself, as
 * attribute state, buffer bytes or pixels, instead of relying on the toolkit's own fields alone.
 */
#include <glad/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "gl/gl_toolkit.h"
#include "gl/shared_programs.h"
#include "gl_hooks.h"
#include "loaded_gl_test.h"
#include "host/gl_context.h"
#include "host/gl_objects.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

TEST(GlRules, WglAnswersThatAreNotEntryPointsAreRejected) {
  struct Case {
    // Held as a pointer-sized integer so that small values and negative ones such as -1 survive
    // the cast to a pointer unchanged.
    intptr_t answer;
    bool usable;
  };
  // Besides null, some drivers answer 1, 2, 3 or -1 for a function they do not have. The
  // neighbours 4 and -2 are in the table to pin the edges: a test such as "less than 4" on a
  // signed value would wrongly reject -2.
  const Case cases[] = {
      {0, false}, {1, false}, {2, false}, {3, false}, {-1, false},
      {4, true},  {-2, true}, {0x10000, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isUsableWglProc(reinterpret_cast<const void*>(c.answer)), c.usable) << "answer " << c.answer;
  }
}

TEST(GlRules, ContextsFrom33OnAreSupported) {
  struct Case {
    int major;
    int minor;
    bool supported;
  };
  // The minor number matters only when the major is 3: 4.0 passes although its minor is below 3,
  // while 3.2 fails. 3.9 shows that the minor has no upper limit.
  const Case cases[] = {
      {0, 0, false}, {2, 1, false}, {3, 0, false}, {3, 2, false}, {3, 3, true},
      {3, 9, true},  {4, 0, true},  {4, 1, true},  {4, 6, true},  {5, 0, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isSupportedGlVersion(c.major, c.minor), c.supported) << c.major << "." << c.minor;
  }
}

class GlToolkitTest : public LoadedGlTest {};

TEST_F(GlToolkitTest, ContextIsCore41OrLater) {
  EXPECT_TRUE(context->coreProfile()) << context->version();
  // The minor is compared only for major 4, so a later major with minor 0 still passes.
  EXPECT_TRUE(context->major() > 4 || (context->major() == 4 && context->minor() >= 1)) << context->version();
  std::printf("[context] %s | %s\n", context->version().c_str(), context->renderer().c_str());
}

TEST_F(GlToolkitTest, LoadGlAnswersAgainWithoutTouchingGl) {
  // Declared once the fixture has set up, so the counts cover just the two calls below.
  GlCallCount<glad_glGetString> strings;
  GlCallCount<glad_glGetIntegerv> integers;
  GlCallCount<glad_glGetError> errors;
  EXPECT_TRUE(loadGl());
  EXPECT_TRUE(loadGl());
  EXPECT_EQ(strings.count() + integers.count() + errors.count(), 0);
}

TEST_F(GlToolkitTest, ResolvesCoreAndGl11EntryPoints) {
  EXPECT_EQ(resolveGlProc(nullptr), nullptr);
  // The names mix GL 1.1 functions with later ones such as glCreateShader, because on Windows the
  // two groups can come from different places.
  for (const char* name : {"glClear", "glGetString", "glBindTexture", "glCreateShader", "glVertexAttribDivisor"}) {
    EXPECT_NE(resolveGlProc(name), nullptr) << name;
  }
  // What the resolver hands out must be the live entry point of the current context.
  using GetStringFn = const GLubyte*(GLAD_API_PTR*)(GLenum);
  // The cast keeps the GL calling convention through GLAD_API_PTR; calling through a plain
  // function pointer could corrupt the stack on 32-bit Windows.
  auto getString = reinterpret_cast<GetStringFn>(resolveGlProc("glGetString"));
  ASSERT_NE(getString, nullptr);
  // Wrapped in a string so that the text is compared and not the address.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(getString(GL_VERSION))), context->version());
}

#if defined(_WIN32)
// opengl32.dll's wglGetProcAddress need not know the GL 1.1 functions (Wine's answers null for
// them); those must come from the library's own exports.
TEST_F(GlToolkitTest, FallsBackToOpenGl32ExportsWhereWglHasNoAnswer) {
  // This call finds a library that is already loaded and takes no reference, so there is nothing
  // to free afterwards.
  const HMODULE opengl32 = GetModuleHandleA("opengl32.dll");
  ASSERT_NE(opengl32, nullptr);
  int fallbacks = 0;
  for (const char* name : {"glClear", "glGetString", "glGetIntegerv", "glBindTexture", "glCreateShader"}) {
    void* wgl = reinterpret_cast<void*>(wglGetProcAddress(name));
    void* exported = reinterpret_cast<void*>(GetProcAddress(opengl32, name));
    // Which branch runs depends on the driver. An answer from wgl that is usable must win even
    // where the library exports the same name.
    if (isUsableWglProc(wgl)) {
      EXPECT_EQ(resolveGlProc(name), wgl) << name;
    } else {
      ++fallbacks;
      ASSERT_NE(exported, nullptr) << name;
      EXPECT_EQ(resolveGlProc(name), exported) << name;
    }
  }
  // Printed and not asserted, since the number differs between drivers.
  std::printf("[wgl] %d of 5 entry points came from the opengl32.dll exports\n", fallbacks);
}
#endif

// Both uniforms feed the output colour. A uniform that does not affect the result may be dropped
// by the linker, and its location would then be -1.
const char* const kTwoUniformBody =
    "uniform float uA;\n"
    "uniform float uB;\n"
    "out vec4 oCol;\n"
    "void main() { oCol = vec4(uA, uB, 0.0, 1.0); }\n";

// Drops uA and keeps uB, so a location cached from the two-uniform program is wrong for uA and may
// be wrong for uB.
const char* const kOneUniformBody =
    "uniform float uB;\n"
    "out vec4 oCol;\n"
    "void main() { oCol = vec4(uB); }\n";

TEST_F(GlToolkitTest, UniformLocationsAreAskedOnceAndMissingOnesCachedAsMinusOne) {
  GlProgram program;
  std::string diagnostics;
  ASSERT_TRUE(buildProgram(program, kTwoUniformBody, nullptr, &diagnostics)) << diagnostics;
  // Opened after the build, so lookups made while building would not be counted.
  GlCallCount<glad_glGetUniformLocation> lookups;

  const int32_t b = program.uniform("uB");
  EXPECT_GE(b, 0);
  EXPECT_EQ(program.uniform("uB"), b);
  EXPECT_EQ(lookups.count(), 1);

  // GL answers -1 for a name it does not know. That answer has to be remembered too: the first ask
  // makes the second lookup and the repeat adds none.
  EXPECT_EQ(program.uniform("uMissing"), -1);
  EXPECT_EQ(program.uniform("uMissing"), -1);
  EXPECT_EQ(lookups.count(), 2);

  // A cached name that is a prefix of the asked one is a different name.
  EXPECT_EQ(program.uniform("u"), -1);
  // Here the cached "uB" is a prefix of the asked name; above, the asked "u" was a prefix of the
  // cached one. Each new name costs one lookup, 2 + 2 = 4, and asking for "uB" again costs
  // nothing.
  EXPECT_EQ(program.uniform("uBB"), -1);
  EXPECT_EQ(program.uniform("uB"), b);
  EXPECT_EQ(lookups.count(), 4);
  program.release();
}

TEST_F(GlToolkitTest, RebuildingForgetsLocationsOfTheOldProgram) {
  GlProgram program;
  std::string diagnostics;
  ASSERT_TRUE(buildProgram(program, kTwoUniformBody, nullptr, &diagnostics)) << diagnostics;
  // These two asks fill the cache; without them the rebuild would have no old locations to forget.
  ASSERT_GE(program.uniform("uA"), 0);
  ASSERT_GE(program.uniform("uB"), 0);

  ASSERT_TRUE(buildProgram(program, kOneUniformBody, nullptr, &diagnostics)) << diagnostics;
  GlCallCount<glad_glGetUniformLocation> lookups;
  EXPECT_EQ(program.uniform("uA"), -1);
  EXPECT_EQ(program.uniform("uB"), glGetUniformLocation(program.id, "uB"));
  // One lookup for uA, one for uB, and the direct glGetUniformLocation call above, which goes
  // through the same hooked pointer.
  EXPECT_EQ(lookups.count(), 3);

  // A failed rebuild leaves no program, and nothing of the old one to answer from.
  EXPECT_FALSE(buildProgram(program, "this is not GLSL"));
  EXPECT_EQ(program.id, 0u);
  EXPECT_EQ(program.uniform("uB"), -1);
  program.release();
}

// Programs that fail at each stage of a build, and the prefix their logs carry.
struct FailingBuild {
  const char* name;
  const char* vertexSource;  // null: the full-frame stage
  // Has no #version line; the tests that build from full sources put it in front.
  const char* fragmentBody;
  // Includes the trailing space and must stand at the very start of the log.
  const char* prefix;
};
// One row per stage. In the last one the function is declared and called but has no body, which
// compiles and can fail only at link. The vertex source carries its own #version line because it
// is passed on whole.
const FailingBuild kFailingBuilds[] = {
    {"fragment syntax error", nullptr, "out vec4 oCol;\nvoid main() { oCol = ; }\n", "[fs] "},
    {"vertex syntax error", "#version 410 core\nvoid main() { gl_Position = }\n",
     "out vec4 oCol;\nvoid main() { oCol = vec4(1.0); }\n", "[vs] "},
    {"unresolved function at link", nullptr,
     "out vec4 oCol;\nfloat missing();\nvoid main() { oCol = vec4(missing()); }\n", "[link] "},
};

TEST_F(GlToolkitTest, FailedBuildsReportPrefixedLogsAndLeaveNoGlObjects) {
  for (const FailingBuild& c : kFailingBuilds) {
    SCOPED_TRACE(c.name);
    // Constructing a counter sets it back to zero, so each row starts its counts afresh.
    GlCallCount<glad_glCreateShader> shadersMade;
    GlCallCount<glad_glDeleteShader> shadersDeleted;
    GlCallCount<glad_glCreateProgram> programsMade;
    GlCallCount<glad_glDeleteProgram> programsDeleted;
    GlProgram program;
    std::string diagnostics;
    EXPECT_FALSE(buildProgram(program, c.fragmentBody, c.vertexSource, &diagnostics));
    EXPECT_EQ(program.id, 0u);
    // Searching backwards from position 0 can match only at the start, so this is a "starts with"
    // test; a log without the prefix gives npos.
    EXPECT_EQ(diagnostics.rfind(c.prefix, 0), 0u) << diagnostics;
    // Longer than the prefix means that some log text follows it.
    EXPECT_GT(diagnostics.size(), std::string(c.prefix).size());
    // Made and deleted are compared with each other because the number of objects made before the
    // failure depends on the stage.
    EXPECT_EQ(shadersMade.count(), shadersDeleted.count());
    EXPECT_EQ(programsMade.count(), programsDeleted.count());

    // Without a diagnostics text the build fails the same way.
    std::string fragment = std::string(kGlslVersionLine) + c.fragmentBody;
    // build() is given complete sources, so the full-frame vertex stage is named here instead of
    // passing null. The counters still run, so the checks below cover both builds.
    EXPECT_FALSE(program.build(c.vertexSource ? c.vertexSource : kFullFrameVertexSource, fragment.c_str()));
    EXPECT_EQ(program.id, 0u);
    EXPECT_EQ(shadersMade.count(), shadersDeleted.count());
    EXPECT_EQ(programsMade.count(), programsDeleted.count());
  }
}

// A program built without waiting fails as a built one does: its logs, no GL object left, every
// handle zeroed.
TEST_F(GlToolkitTest, SharedProgramsThatFailLeaveNoGlObjects) {
  for (const FailingBuild& c : kFailingBuilds) {
    SCOPED_TRACE(c.name);
    GlCallCount<glad_glCreateShader> shadersMade;
    GlCallCount<glad_glDeleteShader> shadersDeleted;
    GlCallCount<glad_glCreateProgram> programsMade;
    GlCallCount<glad_glDeleteProgram> programsDeleted;
    SharedProgram program;
    // The string from fragmentSource() lives only until the end of this statement, so start()
    // cannot keep the pointer for finish() to read.
    program.start(c.vertexSource ? c.vertexSource : kFullFrameVertexSource, fragmentSource(c.fragmentBody).c_str());
    // Even a syntax error is not reported yet; the failure comes out in finish().
    EXPECT_EQ(program.state, SharedProgram::State::kBuilding);
    std::string diagnostics;
    EXPECT_FALSE(program.finish(&diagnostics));
    EXPECT_EQ(program.state, SharedProgram::State::kFailed);
    EXPECT_EQ(program.program.id, 0u);
    EXPECT_EQ(diagnostics.rfind(c.prefix, 0), 0u) << diagnostics;
    EXPECT_EQ(shadersMade.count(), shadersDeleted.count());
    EXPECT_EQ(programsMade.count(), programsDeleted.count());
    // Asked again, it stays failed and makes nothing.
    EXPECT_FALSE(program.finish());
    EXPECT_EQ(programsMade.count(), programsDeleted.count());
    program.release();
  }
}

TEST_F(GlToolkitTest, SharedProgramIsLinkedOnceFinishedAndDeletedOnRelease) {
  GlCallCount<glad_glCreateShader> shadersMade;
  GlCallCount<glad_glDeleteShader> shadersDeleted;
  GlCallCount<glad_glGetProgramiv> statusAsked;
  SharedProgram program;
  program.start(kFullFrameVertexSource, fragmentSource(kCopyFragmentBody).c_str());
  // Started, nothing asked of the driver that would make it finish.
  EXPECT_EQ(statusAsked.count(), 0);
  // The same question is put before and after finish(), and the answer turns from false to true.
  EXPECT_FALSE(program.finishedWithoutWaiting(false));
  EXPECT_EQ(program.program.id, 0u);
  ASSERT_TRUE(program.finish());
  EXPECT_TRUE(program.finishedWithoutWaiting(false));
  // release() zeroes the handle, so the name is kept to ask GL about it afterwards.
  const uint32_t built = program.program.id;
  EXPECT_EQ(glIsProgram(built), GL_TRUE);
  // One vertex and one fragment shader. Both can be deleted once the program is linked, because
  // the linked program no longer needs them.
  EXPECT_EQ(shadersMade.count(), 2);
  EXPECT_EQ(shadersDeleted.count(), 2);
  const int asked = statusAsked.count();
  EXPECT_TRUE(program.finish());
  EXPECT_EQ(statusAsked.count(), asked) << "a linked program is not asked again";
  program.release();
  EXPECT_EQ(program.program.id, 0u);
  EXPECT_EQ(program.state, SharedProgram::State::kIdle);
  EXPECT_EQ(glIsProgram(built), GL_FALSE);
}

TEST_F(GlToolkitTest, SuccessfulBuildKeepsOnlyTheProgram) {
  GlCallCount<glad_glCreateShader> shadersMade;
  GlCallCount<glad_glDeleteShader> shadersDeleted;
  GlProgram program;
  std::string diagnostics;
  ASSERT_TRUE(buildProgram(program, kCopyFragmentBody, nullptr, &diagnostics)) << diagnostics;
  EXPECT_TRUE(diagnostics.empty());
  EXPECT_EQ(glIsProgram(program.id), GL_TRUE);
  EXPECT_EQ(shadersMade.count(), 2);
  EXPECT_EQ(shadersDeleted.count(), 2);
  const uint32_t built = program.id;
  program.release();
  EXPECT_EQ(program.id, 0u);
  EXPECT_EQ(glIsProgram(built), GL_FALSE);
}

TEST_F(GlToolkitTest, InstanceBufferPointsEachAttributeIntoTheInterleavedRecord) {
  InstanceBuffer buffer;
  // The list gives the floats of each attribute: 2 + 1 + 3 = 6 per record, so the stride is 24
  // bytes and the attributes start at 0, 2 * 4 = 8 and 3 * 4 = 12.
  buffer.create({2, 1, 3}, 1);
  ASSERT_NE(buffer.vao, 0u);
  ASSERT_NE(buffer.storage.id, 0u);
  EXPECT_EQ(buffer.floatsPerInstance, 6);
  EXPECT_EQ(buffer.count, 0);
  // No storage is reserved on creation; the first upload does that.
  EXPECT_EQ(buffer.storage.capacity, 0);

  // The attribute queries below answer for the bound vertex array, so it has to be bound first.
  glBindVertexArray(buffer.vao);
  const GLint sizes[] = {2, 1, 3};
  const uintptr_t offsets[] = {0, 8, 12};
  for (GLuint i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // The starting values differ from the expected ones, so a query that writes nothing makes its
    // check fail.
    GLint enabled = 0, size = 0, stride = 0, type = 0, normalized = 1, divisor = 0, bound = 0;
    glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
    glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
    glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_TYPE, &type);
    glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &normalized);
    glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_DIVISOR, &divisor);
    glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &bound);
    void* offset = nullptr;
    glGetVertexAttribPointerv(i, GL_VERTEX_ATTRIB_ARRAY_POINTER, &offset);
    EXPECT_EQ(enabled, GL_TRUE);
    EXPECT_EQ(size, sizes[i]);
    EXPECT_EQ(stride, 24);
    EXPECT_EQ(type, GL_FLOAT);
    EXPECT_EQ(normalized, GL_FALSE);
    EXPECT_EQ(divisor, 1);
    // An attribute remembers the buffer that was bound when its pointer was set, whatever is bound
    // to GL_ARRAY_BUFFER later.
    EXPECT_EQ(static_cast<GLuint>(bound), buffer.storage.id);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(offset), offsets[i]);
  }
  // The next attribute after the three must stay disabled, or a draw would fetch from an array
  // that was never set up.
  GLint fourth = 1;
  glGetVertexAttribiv(3, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &fourth);
  EXPECT_EQ(fourth, GL_FALSE);
  glBindVertexArray(0);

  // This binding is not part of the vertex array, so unbinding the array above does not reset it;
  // creation itself must leave it at zero.
  GLint arrayBuffer = -1;
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
  EXPECT_EQ(arrayBuffer, 0);

  const uint32_t vao = buffer.vao;
  const uint32_t vbo = buffer.storage.id;
  buffer.release();
  EXPECT_EQ(buffer.vao, 0u);
  EXPECT_EQ(buffer.storage.id, 0u);
  EXPECT_EQ(buffer.floatsPerInstance, 0);
  EXPECT_EQ(glIsVertexArray(vao), GL_FALSE);
  EXPECT_EQ(glIsBuffer(vbo), GL_FALSE);
}

// Values count up by one from the base. With bases of 0, 1000 and 2000 the uploads share no value,
// so leftover data can be told from new data.
std::vector<float> instances(int count, int floatsEach, float base) {
  std::vector<float> data(static_cast<size_t>(count * floatsEach));
  for (size_t i = 0; i < data.size(); ++i) data[i] = base + static_cast<float>(i);
  return data;
}

// The byte count must not exceed the buffer's size, or GL reports an error and the result stays
// all zeros. Leaves GL_ARRAY_BUFFER unbound.
std::vector<float> bufferContents(uint32_t vbo, int64_t bytes) {
  std::vector<float> data(static_cast<size_t>(bytes) / sizeof(float));
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glGetBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), data.data());
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  return data;
}

// Asks GL for the real size, to compare with the capacity the toolkit records. Stays -1 if the
// query fails.
int64_t bufferSize(uint32_t vbo) {
  GLint size = -1;
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  return size;
}

TEST_F(GlToolkitTest, InstanceStorageGrowsToTheLargestUploadAndIsReplacedInPlaceOtherwise) {
  InstanceBuffer buffer;
  buffer.create({2, 2}, 1);
  GlCallCount<glad_glBufferData> allocations;
  GlCallCount<glad_glBufferSubData> replacements;
  // Two attributes of two floats make 4 floats, or 16 bytes, per record.
  const int64_t bytesPer = 4 * sizeof(float);

  const std::vector<float> ten = instances(10, 4, 0.0f);
  buffer.upload(ten.data(), 10);
  EXPECT_EQ(allocations.count(), 1);
  EXPECT_EQ(replacements.count(), 0);
  EXPECT_EQ(buffer.count, 10);
  EXPECT_EQ(buffer.storage.capacity, 10 * bytesPer);

  const std::vector<float> four = instances(4, 4, 1000.0f);
  // 4 * 16 = 64 bytes fit in the 160 already there, so the data is replaced in place and the
  // capacity stays.
  buffer.upload(four.data(), 4);
  EXPECT_EQ(allocations.count(), 1);
  EXPECT_EQ(replacements.count(), 1);
  EXPECT_EQ(buffer.count, 4);
  EXPECT_EQ(buffer.storage.capacity, 10 * bytesPer);
  EXPECT_EQ(bufferSize(buffer.storage.id), 10 * bytesPer);
  // The first four records are new; the rest of the storage still holds the old ones.
  std::vector<float> expected = four;
  // Four records of four floats are 16 floats, so the old data counts from index 16.
  expected.insert(expected.end(), ten.begin() + 16, ten.end());
  EXPECT_EQ(bufferContents(buffer.storage.id, 10 * bytesPer), expected);

  const std::vector<float> twelve = instances(12, 4, 2000.0f);
  // 12 * 16 = 192 bytes exceed 160, so storage is allocated anew, at exactly the size needed.
  buffer.upload(twelve.data(), 12);
  EXPECT_EQ(allocations.count(), 2);
  EXPECT_EQ(replacements.count(), 1);
  EXPECT_EQ(buffer.count, 12);
  EXPECT_EQ(buffer.storage.capacity, 12 * bytesPer);
  EXPECT_EQ(bufferContents(buffer.storage.id, 12 * bytesPer), twelve);

  // Empty uploads, a negative count and missing data copy nothing and keep the storage.
  buffer.upload(twelve.data(), 0);
  EXPECT_EQ(buffer.count, 0);
  buffer.upload(twelve.data(), -3);
  EXPECT_EQ(buffer.count, 0);
  buffer.upload(nullptr, 5);
  EXPECT_EQ(buffer.count, 0);
  EXPECT_EQ(allocations.count(), 2);
  EXPECT_EQ(replacements.count(), 1);
  EXPECT_EQ(buffer.storage.capacity, 12 * bytesPer);
  buffer.release();
}

TEST_F(GlToolkitTest, UploadWithoutABufferDoesNothing) {
  // create() is not called, so there is no buffer name to upload into, and the upload must return
  // before its first GL call.
  InstanceBuffer buffer;
  GlCallCount<glad_glBindBuffer> binds;
  GlCallCount<glad_glBufferData> allocations;
  const std::vector<float> data = instances(3, 4, 0.0f);
  buffer.upload(data.data(), 3);
  EXPECT_EQ(binds.count() + allocations.count(), 0);
  EXPECT_EQ(buffer.count, 0);
  EXPECT_EQ(buffer.storage.capacity, 0);
}

TEST_F(GlToolkitTest, BindTextureLeavesItsUnitActive) {
  const uint8_t texel[4] = {1, 2, 3, 4};
  kshost::HostTexture texture = kshost::createTexture(texel, 1, 1);
  bindTexture(3, texture.id);
  GLint active = 0, bound = 0, unit0 = -1;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  // This query answers for the active unit, so it also relies on unit 3 having been left active.
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(active, GL_TEXTURE3);
  EXPECT_EQ(static_cast<uint32_t>(bound), texture.id);
  bindTexture(3, 0);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(bound, 0);
  // Makes unit 0 active again, so the following query reads that unit.
  bindTexture(0, 0);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &unit0);
  EXPECT_EQ(unit0, 0);
  kshost::releaseTexture(texture);
}

TEST_F(GlToolkitTest, FullscreenTriangleKeepsItsVertexArray) {
  FullscreenTriangle triangle;
  triangle.draw();  // nothing to draw with yet: no GL error either
  triangle.create();
  const uint32_t first = triangle.vao;
  ASSERT_NE(first, 0u);
  // A second create() must keep the existing array; generating another would lose the first name
  // without deleting it.
  triangle.create();
  EXPECT_EQ(triangle.vao, first);
  triangle.release();
  EXPECT_EQ(triangle.vao, 0u);
  EXPECT_EQ(glIsVertexArray(first), GL_FALSE);
}

// The copy pass as the framework draws it: copy program, input on unit 0, blending off, one
// full-frame triangle over a target the size of the picture.
TEST_F(GlToolkitTest, CopyPassScalesColourAndAlphaByOpacity) {
  const uint32_t width = 5;
  const uint32_t height = 3;
  std::vector<uint8_t> picture(width * height * 4);
  // The values run from 40 to 255, since the remainder is at most 215, so they fit a byte and no
  // channel is dark enough to hide a missing scale. Byte 0 is 40; byte 5 is 40 + 265 % 216 = 89.
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(40 + (i * 53) % 216);
  // The picture fills part of a larger texture; the magenta rest must never show.
  kshost::HostTexture texture = kshost::createTexture(picture.data(), width, height, 8, 4);
  kshost::HostFramebuffer target;
  ASSERT_TRUE(target.create(static_cast<int32_t>(width), static_cast<int32_t>(height)));

  GlProgram program;
  FullscreenTriangle triangle;
  ASSERT_TRUE(buildProgram(program, kCopyFragmentBody));
  triangle.create();

  for (const float opacity : {1.0f, 0.5f, 0.0f}) {
    SCOPED_TRACE(opacity);
    // A clear colour with no zero channel, so at opacity 0 the pass has to write zeros over it and
    // cannot pass by drawing nothing.
    target.clear(0.2f, 0.4f, 0.6f, 0.8f);
    target.bind();
    glDisable(GL_BLEND);
    // The glUniform calls act on the program in use, so this comes before them.
    glUseProgram(program.id);
    bindTexture(0, texture.id);
    // A sampler takes the number of the texture unit, not the name of the texture.
    glUniform1i(program.uniform("uTex"), 0);
    // The picture covers 5 of 8 columns and 3 of 4 rows, so coordinates end at 0.625 and 0.75.
    glUniform2f(program.uniform("uMaxUV"), static_cast<float>(width) / 8.0f, static_cast<float>(height) / 4.0f);
    glUniform1f(program.uniform("uOp"), opacity);
    triangle.draw();
    glUseProgram(0);
    bindTexture(0, 0);

    const std::vector<uint8_t> pixels = target.readPixels();
    // The loop indexes both arrays, so a different size has to end the test here.
    ASSERT_EQ(pixels.size(), picture.size());
    for (size_t i = 0; i < pixels.size(); ++i) {
      const double want = picture[i] * static_cast<double>(opacity);
      // One step of tolerance covers rounding to 8 bits: 89 at opacity 0.5 is 44.5 and may be
      // stored as 44 or 45.
      ASSERT_NEAR(pixels[i], want, 1.0) << "byte " << i << " (pixel " << i / 4 << ", channel " << i % 4 << ")";
    }
  }
  program.release();
  triangle.release();
  target.release();
  kshost::releaseTexture(texture);
}

}  // namespace
