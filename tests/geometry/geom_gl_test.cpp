// The engine with its GL side, in a headless core context: the cache key, the upload and the
// instanced draw.
#include <glad/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../gl/gl_hooks.h"
#include "../gl/loaded_gl_test.h"
#include "geometry/slice_geom.h"
#include "gl/gl_toolkit.h"
#include "host/gl_context.h"
#include "host/gl_objects.h"

namespace {

// Records the arguments of every instanced draw while in scope.
struct DrawCapture {
  struct Call {
    GLenum mode;
    GLint first;
    GLsizei count;
    GLsizei instances;
  };
  // glad calls GL through writable function pointers, so replacing this one reroutes the draws.
  // The real pointer has to be saved before the swap, or record would forward to itself; the clear
  // drops calls kept from an earlier capture.
  DrawCapture() {
    calls().clear();
    original() = glad_glDrawArraysInstanced;
    glad_glDrawArraysInstanced = &record;
  }
  // Captures must not overlap: a second one would save record as the original, and the forwarding
  // would then never end.
  ~DrawCapture() { glad_glDrawArraysInstanced = original(); }
  // A copy would put the real pointer back when destroyed, while the first object is still meant
  // to record.
  DrawCapture(const DrawCapture&) = delete;
  DrawCapture& operator=(const DrawCapture&) = delete;

  // Static because record is reached through a plain function pointer and has no object to keep
  // its calls in.
  static std::vector<Call>& calls() {
    static std::vector<Call> c;
    return c;
  }
  static PFNGLDRAWARRAYSINSTANCEDPROC& original() {
    static PFNGLDRAWARRAYSINSTANCEDPROC p = nullptr;
    return p;
  }
  // Forwards after recording, so the draw still happens and tests can look at pixels as well.
  // GLAD_API_PTR gives the calling convention the pointer type asks for.
  static void GLAD_API_PTR record(GLenum mode, GLint first, GLsizei count, GLsizei instances) {
    calls().push_back({mode, first, count, instances});
    original()(mode, first, count, instances);
  }
};

// GoogleTest makes a new fixture object for each test, so geom starts without GL objects, boxes or
// key each time.
class GeomGlTest : public LoadedGlTest {
 protected:
  // The geometry lets go of its GL objects before the base class tears down its part. A test may
  // have called releaseGl itself, so a second call has to be harmless.
  void TearDown() override {
    geom.releaseGl();
    LoadedGlTest::TearDown();
  }

  // Fields not set here keep their defaults, among them a gap of 0.
  static SliceRequest grid(int32_t columns, int32_t rows, int32_t w = 1200, int32_t h = 600) {
    SliceRequest r;
    r.mode = static_cast<int32_t>(SliceMode::Grid);
    r.gridColumns = columns;
    r.gridRows = rows;
    r.viewportWidth = w;
    r.viewportHeight = h;
    return r;
  }

  // Reads from byte 0 of the GL buffer, so it sees what was really uploaded and not the CPU list.
  // The storage must hold at least count records, otherwise GL reports an error and leaves the
  // output unfilled.
  std::vector<fx::TileInstance> readBack(int32_t count) const {
    std::vector<fx::TileInstance> out(static_cast<size_t>(count));
    glBindBuffer(GL_ARRAY_BUFFER, geom.buffer().storage.id);
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(count * sizeof(fx::TileInstance)), out.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return out;
  }

  // The count is compared first because memcmp runs over tiles.size() records while gpu holds
  // buffer().count of them. A failed ASSERT leaves this helper but not the test that called it.
  void expectUploaded() const {
    const std::vector<fx::TileInstance>& tiles = geom.tileList();
    ASSERT_EQ(geom.buffer().count, static_cast<int32_t>(tiles.size()));
    const std::vector<fx::TileInstance> gpu = readBack(geom.buffer().count);
    EXPECT_EQ(std::memcmp(gpu.data(), tiles.data(), tiles.size() * sizeof(fx::TileInstance)), 0);
  }

  fx::SliceGeom geom;
};


TEST_F(GeomGlTest, UploadedTilesReadBackAsTheTileList) {
  geom.initGl();
  EXPECT_EQ(geom.buffer().floatsPerInstance, 12);
  geom.update(grid(4, 3), nullptr);
  ASSERT_EQ(geom.boxList().size(), 12u);
  expectUploaded();
  // Box after box, each tile with its box's record and place.
  const std::vector<fx::TileInstance> gpu = readBack(geom.buffer().count);
  float box = 0.0f;
  for (const fx::TileInstance& tile : gpu) {
    // From tile to tile the index may stay or rise by one, which keeps a box's tiles together. The
    // check after the loop for 11 = 4 * 3 - 1 shows that the last box was reached.
    if (tile.box.boxIndex != box) {
      EXPECT_EQ(tile.box.boxIndex, box + 1.0f);
      box = tile.box.boxIndex;
    }
    // Whole numbers this small are exact in a float, so the index survives the conversion.
    const size_t b = static_cast<size_t>(box);
    EXPECT_EQ(std::memcmp(&tile.box, &geom.boxList()[b], sizeof(BoxInstance)), 0);
    EXPECT_EQ(tile.rank, geom.rankList()[b]);
  }
  EXPECT_EQ(box, 11.0f);
}

// Going from 12 boxes to 3 keeps the byte capacity while the count follows the shorter list. An
// instance count taken from the capacity would draw leftover tiles of the first layout, which the
// captured call rules out.
TEST_F(GeomGlTest, FewerBoxesDrawFewerInstancesInTheSameStorage) {
  GlProgram program;
  ASSERT_TRUE(buildProgram(program, "out vec4 o; void main() { o = vec4(1.0); }",
                           "#version 410 core\nlayout(location = 0) in vec4 iCA;\n"
                           "uniform float uGrow;\nvoid main() { gl_Position = vec4(iCA.xy * uGrow, 0.0, 1.0); }\n"));
  geom.initGl();
  geom.update(grid(4, 3), nullptr);
  const size_t tilesBefore = geom.tileList().size();
  const int64_t capacity = geom.buffer().storage.capacity;
  // The first upload allocates exactly its own size, with no slack.
  EXPECT_EQ(capacity, static_cast<int64_t>(tilesBefore * sizeof(fx::TileInstance)));
  geom.update(grid(3, 1), nullptr);
  ASSERT_EQ(geom.boxList().size(), 3u);
  // Three larger boxes could split into as many tiles as twelve small ones; then an unchanged
  // capacity would prove nothing, so the test insists on a shorter list.
  ASSERT_LT(geom.tileList().size(), tilesBefore);
  EXPECT_EQ(geom.buffer().storage.capacity, capacity);
  expectUploaded();

  kshost::HostFramebuffer target;  // a surfaceless context has no default framebuffer
  ASSERT_TRUE(target.create(8, 8));
  target.bind();
  glUseProgram(program.id);
  // Begins after the uploads and right before drawTiles, so the single call expected below is the
  // one drawTiles makes.
  DrawCapture capture;
  geom.drawTiles();
  glUseProgram(0);
  program.release();
  target.release();
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  ASSERT_EQ(DrawCapture::calls().size(), 1u);
  const DrawCapture::Call call = DrawCapture::calls()[0];
  // A strip of four vertices is one quad, repeated once per tile.
  EXPECT_EQ(call.mode, static_cast<GLenum>(GL_TRIANGLE_STRIP));
  EXPECT_EQ(call.first, 0);
  EXPECT_EQ(call.count, 4);
  EXPECT_EQ(call.instances, static_cast<GLsizei>(geom.tileList().size()));
  // Starts at -1, so a query that wrote nothing would fail too. Zero means drawTiles unbound its
  // vertex array again.
  GLint bound = -1;
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
  EXPECT_EQ(bound, 0);
}

// Four counters are summed, and drawTiles has to leave the sum alone in three states: before
// initialisation, before the first layout and after release.
TEST_F(GeomGlTest, NoGlCallWithoutBoxes) {
  GlCallCount<glad_glUniform1f> uniforms;
  GlCallCount<glad_glGetUniformLocation> lookups;
  GlCallCount<glad_glBindVertexArray> binds;
  GlCallCount<glad_glDrawArraysInstanced> draws;
  auto calls = [&] { return uniforms.count() + lookups.count() + binds.count() + draws.count(); };

  geom.drawTiles();  // before initGl
  EXPECT_EQ(calls(), 0);
  geom.initGl();
  // initGl may make counted calls of its own, so the comparison starts from the sum after it
  // instead of from zero.
  const int afterInit = calls();
  geom.drawTiles();  // initialised, nothing built yet
  EXPECT_EQ(calls(), afterInit);
  // Builds boxes first, since an empty list after releaseGl would otherwise show nothing.
  geom.update(grid(2, 2), nullptr);
  geom.releaseGl();
  EXPECT_TRUE(geom.boxList().empty());
  const int afterRelease = calls();
  geom.drawTiles();  // released
  EXPECT_EQ(calls(), afterRelease);
}

// Each tile's box lands where its record says, with uGrow applied and the box's attributes read
// at their offsets: box k is drawn with red = k + 1 and green = its place in the order + 1 (every
// tile of the box is drawn whole here).
TEST_F(GeomGlTest, DrawsEveryBoxWhereItsRecordPutsIt) {
  // The corner comes from gl_VertexID alone: 0 to 3 give (-1,-1), (1,-1), (-1,1) and (1,1), the
  // order a strip needs. ay is ax turned by a quarter, and the last line maps output pixels 0 to
  // uSize onto clip space -1 to 1.
  const char* vs =
      "#version 410 core\n"
      "layout(location = 0) in vec4 iCA;\n"
      "layout(location = 1) in vec3 iHI;\n"
      "layout(location = 2) in float iRank;\n"
      "uniform float uGrow;\n"
      "uniform vec2 uSize;\n"
      "flat out vec2 vIds;\n"
      "void main() {\n"
      "  vec2 c = vec2((gl_VertexID & 1) != 0 ? 1.0 : -1.0, (gl_VertexID & 2) != 0 ? 1.0 : -1.0);\n"
      "  vec2 ax = iCA.zw;\n"
      "  vec2 ay = vec2(-ax.y, ax.x);\n"
      "  vec2 p = iCA.xy + ax * c.x * (iHI.x + uGrow) + ay * c.y * (iHI.y + uGrow);\n"
      "  vIds = vec2(iHI.z, iRank);\n"
      "  gl_Position = vec4(p / uSize * 2.0 - 1.0, 0.0, 1.0);\n"
      "}\n";
  // In an 8 bit channel n / 255 reads back as the byte n. Adding 1 keeps box 0 apart from the
  // cleared background.
  const char* fs = "flat in vec2 vIds; out vec4 o; void main() { o = vec4((vIds + 1.0) / 255.0, 0.0, 1.0); }";
  GlProgram program;
  ASSERT_TRUE(buildProgram(program, fs, vs));
  kshost::HostFramebuffer target;
  ASSERT_TRUE(target.create(64, 32));
  target.bind();
  target.clear(0, 0, 0, 0);

  geom.initGl();
  // Two cells of 32 x 32 with half extents of 16, centred at (16, 16) and (48, 16).
  geom.update(grid(2, 1, 64, 32), nullptr);
  glUseProgram(program.id);
  glUniform2f(program.uniform("uSize"), 64.0f, 32.0f);
  // Takes 4 off each half extent, 16 - 4 = 12, so the boxes cover x from 4 to 28 and from 36 to
  // 60, both with y from 4 to 28. Pixel (30, 16) would be coloured if the uniform had no effect.
  glUniform1f(program.uniform("uGrow"), -4.0f);
  geom.drawTiles();
  glUseProgram(0);
  const std::vector<uint8_t> px = target.readPixels();
  target.release();
  program.release();
  glBindFramebuffer(GL_FRAMEBUFFER, 0);

  // Four bytes a pixel in rows of 64: (48, 16) starts at byte (16 * 64 + 48) * 4 = 4288.
  auto at = [&](int x, int y) { return &px[static_cast<size_t>(y * 64 + x) * 4]; };
  struct Probe {
    int x, y;
    uint8_t red;
  };
  const Probe probes[] = {
      {16, 16, 1}, {48, 16, 2}, {5, 5, 1}, {58, 26, 2},  // inside the shrunk boxes
      {2, 16, 0},  {30, 16, 0}, {34, 16, 0}, {48, 1, 0}, {61, 30, 0},  // the 4 px rims
  };
  const std::vector<float>& ranks = geom.rankList();
  ASSERT_EQ(ranks.size(), 2u);
  for (const Probe& p : probes) {
    // Red is the box index + 1, so red - 1 finds the rank. Background probes must take the first
    // branch, because 0 - 1u wraps to a huge index.
    const uint8_t green = p.red == 0 ? 0 : static_cast<uint8_t>(ranks[p.red - 1u] + 1.0f);
    EXPECT_EQ(at(p.x, p.y)[0], p.red) << "pixel " << p.x << "," << p.y;
    EXPECT_EQ(at(p.x, p.y)[1], green) << "pixel " << p.x << "," << p.y;
  }
}

// Two calls differ in nothing but the generation, which lets a step change that number while the
// layout stays the same.
fx::SliceSet oneSlice(uint32_t generation) {
  fx::SliceSet set;
  set.compWidth = 1920;
  set.compHeight = 1080;
  fx::Slice s;
  s.name = "Stage";
  s.isRect = true;
  s.points = {100, 100, 500, 100, 500, 300, 100, 300};
  set.slices.push_back(s);
  set.generation = generation;
  return set;
}

// The request and the set carry over from step to step, so the order of the table matters: each
// entry is judged against the state left by the one before it.
TEST_F(GeomGlTest, RebuildsExactlyWhenTheKeyChanges) {
  SliceRequest r;
  r.mode = static_cast<int32_t>(SliceMode::AdvancedOutput);
  r.gridColumns = 4;
  r.gridRows = 2;
  r.gridGap = 10.001f;
  r.nameFilter = "stage";
  r.viewportWidth = 1920;
  r.viewportHeight = 1080;
  fx::SliceSet set = oneSlice(2);

  struct Step {
    const char* what;
    std::function<void()> change;
    bool rebuilds;
  };
  // Grid fields count in every mode tried here, even where the grid is not drawn. A viewport of
  // zero or less is skipped without touching the key, which is why going back to 1280 x 1080 finds
  // it still matching and rebuilds nothing.
  const Step steps[] = {
      {"first frame after GL initialisation", [] {}, true},
      {"same frame", [] {}, false},
      {"same frame again", [] {}, false},
      {"gap change hidden by two decimals", [&] { r.gridGap = 10.004f; }, false},
      {"gap change that shows", [&] { r.gridGap = 10.01f; }, true},
      {"grid columns outside grid mode", [&] { r.gridColumns = 5; }, true},
      {"grid rows outside grid mode", [&] { r.gridRows = 3; }, true},
      {"letter case of the name filter", [&] { r.nameFilter = "Stage"; }, true},
      {"output size", [&] { r.viewportWidth = 1280; }, true},
      {"new generation, same layout", [&] { set = oneSlice(3); }, true},
      {"polygons along their shape", [&] { r.polygonShapes = 1; }, true},
      {"shapes, unchanged", [] {}, false},
      {"slice order", [&] { r.sliceOrder = 1; }, true},
      {"slice order, unchanged", [] {}, false},
      {"zero viewport", [&] { r.viewportWidth = 0, r.viewportHeight = 0; }, false},
      {"negative viewport", [&] { r.viewportWidth = -5, r.viewportHeight = 720; }, false},
      {"viewport back", [&] { r.viewportWidth = 1280, r.viewportHeight = 1080; }, false},
      {"screen", [&] { r.screenFilter = 1; }, true},
      {"slice from", [&] { r.sliceFrom = 1; }, true},
      {"slice to", [&] { r.sliceTo = 1; }, true},
      {"mode", [&] { r.mode = static_cast<int32_t>(SliceMode::FullFrame); }, true},
      {"full frame, columns", [&] { r.gridColumns = 6; }, true},
      {"full frame, unchanged", [] {}, false},
  };
  geom.initGl();
  uint64_t before = geom.rebuildCount();
  for (const Step& s : steps) {
    // A copy, so the old boxes are still there to compare after update has run.
    const std::vector<BoxInstance> boxesBefore = geom.boxList();
    s.change();
    geom.update(r, &set);
    EXPECT_EQ(geom.rebuildCount() - before, s.rebuilds ? 1u : 0u) << s.what;
    before = geom.rebuildCount();
    // Without this, a step that lost all boxes could pass by comparing two empty lists.
    ASSERT_FALSE(geom.boxList().empty()) << s.what;
    if (!s.rebuilds) {
      ASSERT_EQ(geom.boxList().size(), boxesBefore.size()) << s.what;
      EXPECT_EQ(std::memcmp(geom.boxList().data(), boxesBefore.data(), boxesBefore.size() * sizeof(BoxInstance)), 0)
          << s.what;
    }
  }
}

// Follows the key through the life of the GL side: releaseGl drops the boxes but keeps the key,
// and initGl empties it. If the key outlived initGl, the same request would look unchanged and the
// new buffer would never be filled.
TEST_F(GeomGlTest, UpdatesNeedTheGlSide) {
  SliceRequest r = grid(2, 2);
  geom.update(r, nullptr);  // before initGl
  EXPECT_EQ(geom.rebuildCount(), 0u);
  EXPECT_TRUE(geom.boxList().empty());

  geom.initGl();
  geom.update(r, nullptr);
  EXPECT_EQ(geom.rebuildCount(), 1u);
  const std::string key = geom.key();

  geom.releaseGl();
  EXPECT_TRUE(geom.boxList().empty());
  EXPECT_EQ(geom.key(), key);
  geom.update(r, nullptr);
  EXPECT_EQ(geom.rebuildCount(), 1u);

  geom.initGl();
  EXPECT_TRUE(geom.key().empty());
  geom.update(r, nullptr);  // same request, but the key was emptied
  EXPECT_EQ(geom.rebuildCount(), 2u);
  EXPECT_EQ(geom.boxList().size(), 4u);
  expectUploaded();
}

TEST_F(GeomGlTest, PolygonOutlinesGoToTheirBufferTextureOncePerLayout) {
  fx::SliceSet set;
  set.compWidth = 800;
  set.compHeight = 600;
  set.generation = 4;
  fx::Slice triangle;
  triangle.points = {100, 100, 700, 150, 300, 500};
  fx::Slice pentagon;
  pentagon.points = {400, 50, 600, 200, 520, 450, 280, 450, 200, 200};
  set.slices = {triangle, pentagon};
  SliceRequest r;
  r.viewportWidth = 800;
  r.viewportHeight = 600;
  r.polygonShapes = 1;
  geom.initGl();
  geom.update(r, &set);
  ASSERT_EQ(geom.polygonCount(), 2);
  // Two directory texels, 3 + 4 for the triangle and 5 + 6 for the pentagon make 20 texels, or 80
  // floats.
  const std::vector<float>& texels = geom.polygonTexels();
  // The directory, then each polygon's points and its count + 1 lengths along the outline.
  ASSERT_EQ(texels.size(), (2u + (3u + 4u) + (5u + 6u)) * 4u);

  // The texture reads what the rebuild laid out.
  ASSERT_TRUE(geom.bindPolygons(1));
  GLint bound = 0;
  // Binding queries answer for the active unit, so unit 1, the one given to bindPolygons, has to
  // be selected first.
  glActiveTexture(GL_TEXTURE1);
  glGetIntegerv(GL_TEXTURE_BINDING_BUFFER, &bound);
  GLint buffer = 0;
  // A buffer texture stores no texels itself; this asks for the buffer behind it, whose contents
  // are then read back.
  glGetTexLevelParameteriv(GL_TEXTURE_BUFFER, 0, GL_TEXTURE_BUFFER_DATA_STORE_BINDING, &buffer);
  ASSERT_NE(bound, 0);
  ASSERT_NE(buffer, 0);
  std::vector<float> gpu(texels.size());
  glBindBuffer(GL_TEXTURE_BUFFER, static_cast<GLuint>(buffer));
  glGetBufferSubData(GL_TEXTURE_BUFFER, 0, static_cast<GLsizeiptr>(gpu.size() * sizeof(float)), gpu.data());
  glBindBuffer(GL_TEXTURE_BUFFER, 0);
  EXPECT_EQ(gpu, texels);
  geom.unbindPolygons(1);
  // Selected again, since unbindPolygons may leave another unit active.
  glActiveTexture(GL_TEXTURE1);
  glGetIntegerv(GL_TEXTURE_BINDING_BUFFER, &bound);
  EXPECT_EQ(bound, 0);
  glActiveTexture(GL_TEXTURE0);

  // Unchanged frames upload nothing.
  {
    // One call writes into an existing store and the other replaces it, so both are counted. The
    // block ends the counting before the mode changes.
    GlCallCount<glad_glBufferSubData> updates;
    GlCallCount<glad_glBufferData> stores;
    for (int i = 0; i < 5; ++i) geom.update(r, &set);
    EXPECT_EQ(updates.count() + stores.count(), 0);
    EXPECT_EQ(geom.rebuildCount(), 1u);
  }

  // Box mode keeps no outlines and binds nothing.
  r.polygonShapes = 0;
  geom.update(r, &set);
  EXPECT_EQ(geom.polygonCount(), 0);
  EXPECT_FALSE(geom.bindPolygons(1));

  geom.releaseGl();
  EXPECT_FALSE(geom.bindPolygons(1));
  // GL holds an error until it is read, so this one check can also catch an earlier call.
  EXPECT_EQ(kshost::takeGlError(), static_cast<uint32_t>(GL_NO_ERROR));
}

TEST_F(GeomGlTest, TheStoreIsTheDefaultSnapshotSource) {
  // Nothing in this program starts the store, so it still holds its empty set of generation 0.
  SliceRequest r;
  r.viewportWidth = 640;
  r.viewportHeight = 480;
  geom.initGl();
  // No set is passed to this overload. The key opens with the generation and a bar, so "0|" shows
  // that the store's set was used.
  geom.update(r, std::string());
  EXPECT_EQ(geom.rebuildCount(), 1u);
  EXPECT_EQ(geom.key().substr(0, 2), "0|");
  ASSERT_EQ(geom.boxList().size(), 1u);
  // A set without slices gives one box over the full frame, and half of 640 is 320.
  EXPECT_EQ(geom.boxList()[0].halfWidth, 320.0f);
}

}  // namespace
