/*
 * Works out on the CPU what a frame of a scene should look like and drives the loaded plug-in to
 * draw the same scene for comparison. A Scene goes two ways: expectedFor turns it into uniforms,
 * boxes and outlines for the reference, while Instance::apply sends the same settings to the
 * plug-in as parameters, so a setting added to one path has to reach the other. Library holds the
 * GL context, the plug-in and the map from parameter name to index, and must outlive the Instances
 * created from it. ensureLayout writes the layout file and draws until the plug-in's picture shows
 * it has been picked up. compare then holds a rendered Picture against the Expected one, pixel by
 * pixel.
 */
#include "effect_rig.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "patience.h"
#include "slices/advanced_output.h"


namespace rig {

namespace {

double roundHalfAway(double x) { return std::round(x); }

// Touches the 26 ASCII letters alone, whatever the locale, so the bytes of a UTF-8 name beyond
// ASCII go through unchanged.
std::string lowered(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The name filter's words: cut at commas and semicolons, blanks and control bytes trimmed, A to Z
// lowered, empty words dropped.
std::vector<std::string> filterWords(const std::string& filter) {
  std::vector<std::string> words;
  std::string word;
  // Ends the word being gathered. The clear is needed even when nothing was kept, or blanks would
  // run on into the next word: " Foo ;,BAR" gives "foo" and "bar".
  const auto close = [&] {
    size_t a = 0, b = word.size();
    while (a < b && static_cast<unsigned char>(word[a]) <= 0x20) ++a;
    while (b > a && static_cast<unsigned char>(word[b - 1]) <= 0x20) --b;
    if (b > a) words.push_back(lowered(word.substr(a, b - a)));
    word.clear();
  };
  for (char c : filter) {
    if (c == ',' || c == ';') {
      close();
    } else {
      word += c;
    }
  }
  // The last word has no separator behind it, so it is closed by hand.
  close();
  return words;
}

// The boxes of the layout's taken slices on a w x h output, in the set's order: a rectangle slice
// its own rotated box, any other outline its upright bounding box. Empty when none is taken.
// FNV-1a over bytes, 64 bits: the seed of the "Random" slice order.
struct Fnv {
  uint64_t h = 14695981039346656037ull;
  void add(const void* data, size_t size) {
    // The xor comes before the multiplication and each byte feeds the next, so the same data added
    // in another order gives another seed.
    for (size_t i = 0; i < size; ++i) h = (h ^ static_cast<const unsigned char*>(data)[i]) * 1099511628211ull;
  }
};

// Reads the scene's preset file and returns one box per taken slice, feeding those same slices to
// the seed as it goes. Slices that are filtered out leave the seed untouched.
std::vector<cutref::Box> layoutBoxes(const Scene& s, double w, double h, Fnv& seed) {
  std::vector<cutref::Box> boxes;
  std::ifstream in(s.presetFile, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  fx::SliceSet set;
  // A file that cannot be opened or parsed yields no boxes, and expectedFor then puts one box over
  // the whole output.
  if (!in || !fx::readAdvancedOutput(text.str(), set)) return boxes;
  // A layout without a usable composition size is taken to be as large as the output, which makes
  // the scale below 1.
  const double cw = set.compWidth > 1.0f ? set.compWidth : w;
  const double ch = set.compHeight > 1.0f ? set.compHeight : h;
  const int screen = static_cast<int>(roundHalfAway(s.screen));
  const int from = static_cast<int>(roundHalfAway(s.sliceFrom));
  const int to = static_cast<int>(roundHalfAway(s.sliceTo));
  const std::vector<std::string> words = filterWords(s.nameFilter);
  int position = 0;
  for (const fx::Slice& slice : set.slices) {
    // Screen 0 takes slices from all screens.
    if (!slice.enabled || (screen > 0 && slice.screen != screen)) continue;
    // One matching word is enough, found anywhere in the name and without regard to case: "left"
    // takes "Top Left 2".
    if (!words.empty() && std::none_of(words.begin(), words.end(), [&](const std::string& word) {
          return lowered(slice.name).find(word) != std::string::npos;
        })) {
      continue;
    }
    // Counted from 1 over the slices that passed the tests above, so the range applies to the
    // filtered list: from 2 to 3 takes the second and third match, wherever they stand in the
    // file. An upper end of 0 leaves the range open.
    ++position;
    if (position < from || (to > 0 && position > to)) continue;
    // Composition pixels, y down, stretched over the output, y up.
    std::vector<std::array<double, 2>> p;
    // The points lie flat as x, y, x, y; a value left over without its partner is ignored. The
    // flip comes before the scaling: y 270 in a composition 1080 high lands at (1080 - 270) * 0.5
    // = 405 on an output 540 high.
    for (size_t i = 0; i + 1 < slice.points.size(); i += 2) {
      p.push_back({slice.points[i] * (w / cw), (ch - slice.points[i + 1]) * (h / ch)});
    }
    // Equals the box's position in the vector, which placeOnStage relies on to look up its place.
    const double index = static_cast<double>(boxes.size());
    if (slice.isRect && p.size() == 4) {
      // The edge from the first point to the second gives the box its axis and its width, the next
      // edge its height. This keeps the rotation that an upright bounding box would lose.
      const double ex = p[1][0] - p[0][0], ey = p[1][1] - p[0][1];
      const double length = std::hypot(ex, ey);
      const double side = std::hypot(p[2][0] - p[1][0], p[2][1] - p[1][1]);
      // The centre is the mean of the corners. The floor under the length avoids dividing by zero
      // when the first two points coincide.
      boxes.push_back({(p[0][0] + p[1][0] + p[2][0] + p[3][0]) / 4.0, (p[0][1] + p[1][1] + p[2][1] + p[3][1]) / 4.0,
                       ex / std::max(length, 1e-4), ey / std::max(length, 1e-4), length / 2.0, side / 2.0, index});
    } else {
      double x0 = 1e30, x1 = -1e30, y0 = 1e30, y1 = -1e30;
      for (const auto& q : p) {
        x0 = std::min(x0, q[0]);
        x1 = std::max(x1, q[0]);
        y0 = std::min(y0, q[1]);
        y1 = std::max(y1, q[1]);
      }
      boxes.push_back({(x0 + x1) / 2.0, (y0 + y1) / 2.0, 1.0, 0.0, (x1 - x0) / 2.0, (y1 - y0) / 2.0, index});
    }
    // The name with its end, then the composition points as the reader gave them.
    seed.add(slice.name.c_str(), slice.name.size() + 1);
    // These are the values from before the stretch, so the "Random" order of a layout stays the
    // same at any output size.
    for (float v : slice.points) seed.add(&v, sizeof v);
  }
  return boxes;
}

// Places in the slice order by the scene's rule, each box's place from its index; boxes whose
// keys tie share a place.
std::vector<int> placesInOrder(const Scene& s, const std::vector<cutref::Box>& boxes, double w, double h,
                               uint64_t seed) {
  const int n = static_cast<int>(boxes.size());
  // Holds box indices in the order they are visited; the sort and the shuffle rearrange it, and it
  // is turned round into place per box at the end.
  std::vector<int> visit(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) visit[static_cast<size_t>(i)] = i;
  std::vector<double> keys;  // in visiting order, when a key decides it
  // Sorts by a quantised key and notes the keys in visiting order, so that ties can be found
  // afterwards. Keys of 100.02 and 100.03 both become 1600 and share a place.
  const auto sortBy = [&](const std::function<double(const cutref::Box&)>& key) {
    // To the nearest sixteenth of a pixel, halves up: a symmetric layout's mirrored slices tie.
    const auto q = [&](int i) { return std::floor(key(boxes[static_cast<size_t>(i)]) * 16.0 + 0.5); };
    // Stable, so boxes with equal keys stay in index order.
    std::stable_sort(visit.begin(), visit.end(), [&](int a, int b) { return q(a) < q(b); });
    for (int i : visit) keys.push_back(q(i));
  };
  // Cases 1 and 2 run left to right and back. As y points up, case 3 negates it to begin at the
  // top and case 4 begins at the bottom; case 5 works outwards from the centre.
  switch (static_cast<int>(roundHalfAway(s.sliceOrder))) {
    case 1: sortBy([](const cutref::Box& b) { return b.cx; }); break;
    case 2: sortBy([](const cutref::Box& b) { return -b.cx; }); break;
    case 3: sortBy([](const cutref::Box& b) { return -b.cy; }); break;
    case 4: sortBy([](const cutref::Box& b) { return b.cy; }); break;
    case 5: sortBy([&](const cutref::Box& b) { return std::hypot(b.cx - w / 2.0, b.cy - h / 2.0); }); break;
    case 6: {
      // Fisher-Yates from the last place down, drawing with SplitMix64.
      uint64_t state = seed;
      // Each turn swaps place i - 1 with one of places 0 to i - 1. Both the run of draws and the
      // modulo decide the order, so neither can change without giving another shuffle for the same
      // seed.
      for (int i = n; i > 1; --i) {
        state += 0x9E3779B97F4A7C15ull;
        uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        std::swap(visit[static_cast<size_t>(i - 1)], visit[static_cast<size_t>(z % static_cast<uint64_t>(i))]);
      }
      break;
    }
    // Index order; like the shuffle it leaves the keys empty, so no two boxes tie.
    default: break;
  }
  std::vector<int> place(static_cast<size_t>(n));
  int at = 0;
  for (int p = 0; p < n; ++p) {
    // Moves on to the next place unless this key equals the one before: keys 0, 0, 16 give places
    // 0, 0, 1. Without keys each box has a place of its own.
    if (p > 0 && (keys.empty() || keys[static_cast<size_t>(p)] != keys[static_cast<size_t>(p - 1)])) ++at;
    place[static_cast<size_t>(visit[static_cast<size_t>(p)])] = at;
  }
  return place;
}

// Lags and lights of the boxes: stagger spreads the clocks over the order, the chase lights the
// places of the step the beat is in, which fade in as those of the step before fade out.
void placeOnStage(const Scene& s, Expected& e, double w, double h, uint64_t seed) {
  // Needs the boxes in their final form, each with an index equal to its position in the vector.
  const std::vector<int> place = placesInOrder(s, e.boxes, w, h, seed);
  // The number of distinct places, which is smaller than the number of boxes when some tie; the
  // lag and the chase both count in places.
  const int n = place.empty() ? 0 : *std::max_element(place.begin(), place.end()) + 1;
  // A negative phase means that no beat was given, which stands at beat 0. A bar is taken as four
  // beats.
  const double beat = s.barPhase >= 0.0f ? 4.0 * static_cast<double>(s.barPhase) : 0.0;
  const int chase = static_cast<int>(roundHalfAway(s.chase));
  const double stepBeats[] = {0.25, 0.5, 1.0, 2.0, 4.0};
  // A bar phase of 0.40625 is beat 1.625; with half-beat steps that makes 3.25, so step 3 and a
  // quarter of the way into it.
  const double steps = beat / stepBeats[std::clamp(static_cast<int>(roundHalfAway(s.chaseStep)), 0, 4)];
  const int64_t step = static_cast<int64_t>(std::floor(steps));
  const double into = steps - std::floor(steps);
  // Tells whether place k is lit in step `at`. It is also asked about the step before the current
  // one, which is -1 at the start of the bar, so the remainders are brought back above zero.
  const auto lit = [&](int64_t at, int k) {
    const int first = static_cast<int>(((at % n) + n) % n);
    switch (chase) {
      case 1: return k == first;
      case 2: return k == first || k == (first + 1) % n;
      // Even places on even steps and odd places on odd ones; the bit test also holds for step -1,
      // which counts as odd.
      case 3: return k % 2 == static_cast<int>(at & 1);
      // Half of the places, rounded up, from `first` on and round the end: 3 of 5.
      case 4: return ((k - first) % n + n) % n < (n + 1) / 2;
      case 6: {
        // A triangle wave over the places, its period 2n - 2 steps.
        const int64_t period = 2 * n - 2;
        const int64_t t = ((at % period) + period) % period;
        return k == n - 1 - std::abs(n - 1 - static_cast<int>(t));
      }
      case 7: {
        // Fills up one place at a time and then goes dark for a step: with 3 places the lit count
        // runs 1, 2, 3, 0.
        const int64_t t = ((at % (n + 1)) + n + 1) % (n + 1);
        return t < n && k <= t;
      }
      default: return true;
    }
  };
  for (cutref::Box& b : e.boxes) {
    const int k = place[static_cast<size_t>(b.index)];
    // Divided by the number of places, so the last one stays short of the full stagger: four
    // places at stagger 1 lag 0, 0.25, 0.5 and 0.75.
    b.lag = static_cast<double>(k) / n * s.stagger;
    b.place = k;
    // With one place or without a chase handled here the box keeps the light it was made with.
    // This has to come before the first call of lit, whose remainders need at least two places.
    if (n < 2 || chase < 1 || chase > 7 || chase == 5) continue;
    // Over the fade the boxes the step reaches come up as those it leaves go down.
    const double faded = s.chaseFade > 0.0f ? std::min(1.0, into / s.chaseFade) : 1.0;
    double light = 0.0;
    if (lit(step, k)) {
      // A place lit in both steps stays at full light instead of dipping while the others fade.
      light = lit(step - 1, k) ? 1.0 : faded;
    } else if (lit(step - 1, k)) {
      light = 1.0 - faded;
    }
    // Chase Dim is the floor and the light fills what is left above it: a dim of 0.2 at half light
    // gives 0.6.
    b.light = s.chaseDim + (1.0 - s.chaseDim) * light;
  }
}

// What a target of the host framebuffer holds before a frame: a colour no pass of the effect
// draws, so a pixel the effect left alone shows.
constexpr float kStale[4] = {13 / 255.0f, 201 / 255.0f, 77 / 255.0f, 99 / 255.0f};

}  // namespace

// An opaque test source whose red rises from 30 to 230 with x and whose green falls from 220 to 40
// with y. Blue differs between direct neighbours, so a sample taken one pixel off has another
// value.
Picture sourcePicture(int32_t width, int32_t height) {
  Picture p;
  p.width = width;
  p.height = height;
  p.rgba.resize(static_cast<size_t>(width) * height * 4);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      uint8_t* t = &p.rgba[(static_cast<size_t>(y) * width + x) * 4];
      // The floor of 1 under the divisor covers a picture one pixel wide; the next line does the
      // same for the height.
      t[0] = static_cast<uint8_t>(30 + 200 * x / std::max(width - 1, 1));
      t[1] = static_cast<uint8_t>(220 - 180 * y / std::max(height - 1, 1));
      t[2] = static_cast<uint8_t>(90 + (x + y) % 7);
      t[3] = 255;
    }
  }
  return p;
}

// Takes red from the highest of the three bytes and blue from the lowest. Hue comes out as a share
// of the circle from 0 to 1: 0x0000FF gives hue 4/6, saturation 1 and value 1.
Hsva hsvaFromRgb(uint32_t rgb, float alpha) {
  const double r = ((rgb >> 16) & 0xFF) / 255.0;
  const double g = ((rgb >> 8) & 0xFF) / 255.0;
  const double b = (rgb & 0xFF) / 255.0;
  const double hi = std::max(r, std::max(g, b));
  const double lo = std::min(r, std::min(g, b));
  const double d = hi - lo;
  double h = 0.0;
  // Greys have no hue; theirs stays 0, and the division by the spread is avoided.
  if (d > 1e-6) {
    if (hi == r) {
      h = std::fmod((g - b) / d, 6.0);
    } else if (hi == g) {
      h = (b - r) / d + 2.0;
    } else {
      h = (r - g) / d + 4.0;
    }
    h /= 6.0;
    // Reds that lean to blue come out negative, as fmod keeps the sign: 0xFF0080 gives about
    // -0.084, which wraps to 0.916.
    if (h < 0.0) h += 1.0;
  }
  return Hsva{static_cast<float>(h), static_cast<float>(hi > 1e-6 ? d / hi : 0.0), static_cast<float>(hi), alpha};
}

// The way back from hsvaFromRgb, with alpha passed through and not multiplied in. Hue 0.25 at full
// saturation and value stands at 1.5 sixths, so sector 1 with f 0.5, which gives red 0.5, green 1
// and blue 0.
cutref::Vec4 rgbaFromHsva(const Hsva& c) {
  // Hue wraps, so 1.0 is the same red as 0.0.
  const double h6 = (c.h - std::floor(c.h)) * 6.0;
  const double s = c.s;
  const double v = c.v;
  const double sector = std::floor(h6);
  const double f = h6 - sector;
  const double p = v * (1.0 - s);
  const double q = v * (1.0 - s * f);
  const double t = v * (1.0 - s * (1.0 - f));
  switch (static_cast<int>(sector)) {
    case 0: return {v, t, p, c.a};
    case 1: return {q, v, p, c.a};
    case 2: return {p, v, t, c.a};
    case 3: return {p, q, v, c.a};
    case 4: return {t, p, v, c.a};
    default: return {v, p, q, c.a};
  }
}

// Turns a scene into what the reference needs for the first frame of an instance. The uniforms
// come first, then the boxes, which also feed the seed, and last the lags and lights, which need
// both.
Expected expectedFor(const Scene& s, int32_t width, int32_t height, bool hasInput) {
  Expected e;
  cutref::Uniforms& u = e.uniforms;
  const double w = width;
  const double h = height;
  // Without an input there is nothing to mask, so the setting is ignored.
  const bool mask = s.maskSource > 0.5f && hasInput;
  // With the glow off its size must count for nothing, or the values derived from it below would
  // still allow for it.
  const double glowSize = s.glow > 0.001f ? s.glowSize : 0.0;

  u.viewWidth = w;
  u.viewHeight = h;
  // A glow size of 6 gives 14.2 here and 4.2 for the falloff width in `out`; with the glow off
  // they are 1 and 0.5.
  u.grow = 2.2 * glowSize + 1.0;
  u.srcP = {1.0, 1.0, mask ? 1.0 : 0.0, 0.0};
  // The common corner setting scales each corner's own, so at 0 all four are square whatever their
  // settings.
  u.corner = {s.topLeft * s.cornersAll, s.topRight * s.cornersAll, s.bottomLeft * s.cornersAll,
              s.bottomRight * s.cornersAll};
  u.shape = {roundHalfAway(s.cornerShape), roundHalfAway(s.innerShape), s.innerCorners, s.innerInset};
  u.grid = {roundHalfAway(s.columns), roundHalfAway(s.rows), s.cellGap, s.inset};
  // The inner line is switched off by giving it no thickness.
  u.line = {s.thickness, roundHalfAway(s.echoLines), s.echoGap, s.innerLine > 0.5f ? s.innerThickness : 0.0};
  u.spoke = {roundHalfAway(s.spokes), s.spokeLength, s.spokeWidth, 0.0};  // at rest: phase 0
  const double angle = s.stripeDirection * 3.14159265358979 / 180.0;
  u.stripe = {std::cos(angle), std::sin(angle), s.stripeDensity, 0.0};
  u.stripe2 = {s.stripeWidth, s.stripeSoftness, s.stripeAmount, 0.0};
  u.lfo = {s.cornerAnimation, 0.0, s.animationSpread, 0.0};
  u.col1 = rgbaFromHsva(s.color1);
  u.col2 = rgbaFromHsva(s.color2);
  u.fillCol = rgbaFromHsva(s.fillColor);
  u.fill = {roundHalfAway(s.fill), s.fillOpacity};
  // The falloff width has a floor of 0.5 because the glow's exponent is divided by its square.
  u.out = {s.glow, std::max(0.7 * glowSize, 0.5), s.brightness, s.fxOpacity};
  u.poly = {roundHalfAway(s.polygonSlices) >= 1.0 ? 1.0 : 0.0, s.cornersAll, 0.0, 0.0};
  const auto sign = [](double v) { return v > 0.0 ? 1.0 : (v < 0.0 ? -1.0 : 0.0); };
  u.stageDirection = {sign(s.stripeSpeed), sign(s.spokeRotation)};
  const int sync = static_cast<int>(roundHalfAway(s.bpmSync));
  // In all other cases the phase keeps the 0 set above. Sync 3 has a period of 1 beat, so a bar
  // phase of 0.375, which is beat 1.5, gives a phase of 1.5.
  if (sync >= 1 && s.barPhase >= 0.0f) {
    // Locked to the host's beat: cycles every 4, 2, 1, 1/2 or 1/4 beats.
    const double period = 4.0 / std::pow(2.0, std::min(sync, 5) - 1);
    u.lfo[1] = std::fmod(4.0 * static_cast<double>(s.barPhase) / period, 1024.0);
  }
  // Filled by the grid and preset branches below, and read by placeOnStage once the boxes stand.
  Fnv seed;
  // The scenes hold the marquee's phase at 0.
  u.marq = {roundHalfAway(s.marquee), std::max(roundHalfAway(s.dashCount), 1.0), s.dashLength, 0.0};
  // The speed goes in twice: the third value counts a standstill as forwards, while the fourth
  // keeps it apart as 0.
  u.marq2 = {roundHalfAway(s.marqueeLines), s.dashSoftness, s.marqueeSpeed < 0.0f ? -1.0 : 1.0, sign(s.marqueeSpeed)};
  u.dashOffset = s.dashOffset;
  // The draw's cycles of 8, 4, 2, 1 or 1/2 beats follow the host's beat; Free runs on the
  // instance's own clock, which stands at 0 on the first frame, as does a beat that runs free.
  const int drawCycle = static_cast<int>(roundHalfAway(s.drawCycle));
  double drawPhase = 0.0;
  if (drawCycle >= 0 && drawCycle <= 4 && s.barPhase >= 0.0f) {
    // Cycle 2 lasts 8 / 4 = 2 beats, so a bar phase of 0.45, which is beat 1.8, stands at 0.9 of
    // the cycle.
    const double cycles = 4.0 * static_cast<double>(s.barPhase) / (8.0 / std::pow(2.0, drawCycle));
    drawPhase = cycles - std::floor(cycles);
  }
  u.draw = {roundHalfAway(s.draw), drawPhase, s.drawHold, s.drawAmount};
  u.drawFrom = roundHalfAway(s.drawFrom);

  if (roundHalfAway(s.slices) == 1.0) {
    // The grid: gaps between the cells and around them, rows from the top.
    const int32_t columns = std::clamp(static_cast<int32_t>(roundHalfAway(s.gridColumns)), 1, 64);
    const int32_t rows = std::clamp(static_cast<int32_t>(roundHalfAway(s.gridRows)), 1, 64);
    double gap = s.gridGap > 0.0f ? s.gridGap : 0.0;
    // One gap more than there are columns, as the outer edges have one too: 200 px with 4 columns
    // and a gap of 8 leave (200 - 40) / 4 = 40 px a cell.
    double cellW = (w - (columns + 1) * gap) / columns;
    double cellH = (h - (rows + 1) * gap) / rows;
    // Gaps that would squeeze the cells below 2 px in either direction are dropped in both, and
    // the cells then fill the output.
    if (cellW < 2.0 || cellH < 2.0) {
      gap = 0.0;
      cellW = w / columns;
      cellH = h / rows;
    }
    for (int32_t j = 0; j < rows; ++j) {
      for (int32_t k = 0; k < columns; ++k) {
        const double left = k * (gap + cellW) + gap;
        // Measured down from the upper edge, since y points up and row 0 is the top one.
        const double top = h - gap - j * (gap + cellH);
        const uint32_t cell = static_cast<uint32_t>(e.boxes.size());
        // The seed takes the cell numbers and not their sizes, so grids with the same number of
        // cells shuffle alike: 2 x 6 as 3 x 4.
        seed.add(&cell, sizeof cell);
        e.boxes.push_back({left + cellW / 2.0, top - cellH / 2.0, 1.0, 0.0, cellW / 2.0, cellH / 2.0,
                           static_cast<double>(cell)});
      }
    }
  } else if (roundHalfAway(s.slices) == 0.0 && !s.presetFile.empty()) {
    // The outlines stay empty on this path; the slices of a preset file are described by their
    // boxes alone.
    e.boxes = layoutBoxes(s, w, h, seed);
  } else if (roundHalfAway(s.slices) == 0.0) {
    // The layout's slices from "Slice From" to "Slice To", stretched from the layout's frame.
    const std::vector<LayoutSlice>& layout = testLayout();
    const int32_t count = static_cast<int32_t>(layout.size());
    // Positions count from 1, so a start of 0 means the first slice. A start beyond the last one
    // takes none and ends in the full-frame box below.
    const int32_t from = std::max(static_cast<int32_t>(roundHalfAway(s.sliceFrom)), 1);
    const int32_t to = s.sliceTo >= 0.5f ? std::min(static_cast<int32_t>(roundHalfAway(s.sliceTo)), count) : count;
    const double sx = w / kLayoutWidth;
    const double sy = h / kLayoutHeight;
    for (int32_t i = from; i <= to; ++i) {
      cutref::Outline points = layout[static_cast<size_t>(i - 1)].points;
      // The test layout already has y pointing up, so unlike in layoutBoxes nothing is flipped;
      // writeLayout does the flip when it writes the file.
      for (auto& p : points) p = {p[0] * sx, p[1] * sy};
      if (points.size() > 256) {
        // Longer than the reader keeps: the rectangle around all its points, a box in both modes.
        double minX = points[0][0], maxX = minX, minY = points[0][1], maxY = minY;
        for (const auto& p : points) {
          minX = std::min(minX, p[0]);
          maxX = std::max(maxX, p[0]);
          minY = std::min(minY, p[1]);
          maxY = std::max(maxY, p[1]);
        }
        // Clockwise from the top left, so the check below finds a rectangle and gives it no
        // outline.
        points = {{minX, maxY}, {maxX, maxY}, {maxX, minY}, {minX, minY}};
      }
      // The dot product of the first two edges is zero when they meet at a right angle.
      const bool rect = points.size() == 4 && std::fabs((points[1][0] - points[0][0]) * (points[2][0] - points[1][0]) +
                                                        (points[1][1] - points[0][1]) * (points[2][1] - points[1][1])) < 1e-9;
      const double index = static_cast<double>(e.boxes.size());
      if (rect) {
        const double ex = points[1][0] - points[0][0], ey = points[1][1] - points[0][1];
        const double len = std::hypot(ex, ey);
        e.boxes.push_back({(points[0][0] + points[1][0] + points[2][0] + points[3][0]) / 4.0,
                           (points[0][1] + points[1][1] + points[2][1] + points[3][1]) / 4.0, ex / len, ey / len,
                           len / 2.0, std::hypot(points[2][0] - points[1][0], points[2][1] - points[1][1]) / 2.0, index});
        // Keeps the outlines in step with the boxes, one for each; an empty one stands for a slice
        // drawn as its box.
        e.outlines.emplace_back();
        continue;
      }
      double minX = points[0][0], maxX = minX, minY = points[0][1], maxY = minY;
      for (const auto& p : points) {
        minX = std::min(minX, p[0]);
        maxX = std::max(maxX, p[0]);
        minY = std::min(minY, p[1]);
        maxY = std::max(maxY, p[1]);
      }
      e.boxes.push_back({(minX + maxX) / 2.0, (minY + maxY) / 2.0, 1.0, 0.0, (maxX - minX) / 2.0, (maxY - minY) / 2.0, index});
      // With polygon slices off, the shape is drawn as its bounding box.
      e.outlines.push_back(roundHalfAway(s.polygonSlices) >= 1.0 ? points : cutref::Outline());
    }
  }
  // Whatever took no slice at all draws the full frame. It has to come before the stage is set, so
  // that this box gets a lag and a light too.
  if (e.boxes.empty()) e.boxes.push_back({w / 2.0, h / 2.0, 1.0, 0.0, w / 2.0, h / 2.0, 0.0});
  placeOnStage(s, e, w, h, seed.h);

  // A masked source is drawn by the effect itself, so it must not lie in the background as well.
  e.clearedBackground = s.frameOnly > 0.5f || !hasInput || mask;
  e.sourceOpacity = e.clearedBackground ? 0.0 : s.sourceMix;
  return e;
}

// Can be called again on an open Library, which it closes first. The context is made before the
// plug-in is loaded, and a failure at any step gives back what the steps before it took.
bool Library::open(const std::string& path, std::string* error) {
  close();
  if (!context.create(4, 1, error)) return false;
  if (!plugin.load(path, error)) {
    context.destroy();
    return false;
  }
  // A range request makes every instance take values in their own units from now on.
  ffgl::RangeRecord range{0, 0.0f, 0.0f};
  if (plugin.callCode(ffgl::kGetRange, ffgl::mixedFromPointer(&range)) != ffgl::kSuccess) {
    if (error) *error = "the parameter range request failed";
    close();
    return false;
  }
  const uint32_t count = plugin.parameterCount();
  // Instance::set and get find their parameters through this map, so it is filled before open
  // reports success. Of two parameters with the same name the later one would win.
  for (uint32_t i = 0; i < count; ++i) indices[plugin.parameterName(i)] = static_cast<int32_t>(i);
  return true;
}

void Library::shutdown() {
  // The check lets close run on a Library that holds no plug-in, as it does at the start of the
  // first open.
  if (plugin.loaded()) plugin.deinitialise();  // stops the slice watcher
}

// The context goes last, so it still exists while the plug-in deinitialises and unloads.
void Library::close() {
  shutdown();
  plugin.unload();
  indices.clear();
  context.destroy();
}

// Opens the library once per process, on the first call; the path of later calls is not looked at.
// A failure is kept as well: later calls return null with the same message and do not try again.
// The Library is never deleted, so no destructor runs for it at exit.
Library* sharedLibrary(const std::string& path, std::string* error) {
  static std::string failure;
  static Library* const library = [&path]() -> Library* {
    auto* made = new Library;
    if (made->open(path, &failure)) return made;
    delete made;
    return nullptr;
  }();
  if (library == nullptr && error != nullptr) *error = failure;
  return library;
}

// The position counts from 1, as "Slice From" and "Slice To" do; 0 means that no slice has the
// name.
int32_t layoutPosition(const char* name) {
  const std::vector<LayoutSlice>& layout = testLayout();
  for (size_t i = 0; i < layout.size(); ++i) {
    if (std::string(layout[i].name) == name) return static_cast<int32_t>(i + 1);
  }
  return 0;
}

// Fixed on the first call, so a later change of the working directory does not part the file
// written from the one the plug-in is told to read.
const std::string& layoutPath() {
  static const std::string path = (std::filesystem::current_path() / "ks_test_layout.xml").string();
  return path;
}

namespace {

// The layout as the host writes it: one screen, each slice a polygon with its contour in
// composition pixels (y down), the composition the size of the layout's frame.
bool writeLayout(const std::string& path) {
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  std::fprintf(out, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<XmlState name=\"Test\">\n"
                    "  <ScreenSetup name=\"ScreenSetup\">\n"
                    "    <CurrentCompositionTextureSize width=\"%d\" height=\"%d\"/>\n"
                    "    <screens>\n      <Screen name=\"Test\" uniqueId=\"1\">\n        <layers>\n",
               kLayoutWidth, kLayoutHeight);
  int id = 10;
  for (const LayoutSlice& slice : testLayout()) {
    // The name goes into the XML as it is, so names in the test layout must not hold quotes,
    // ampersands or angle brackets.
    std::fprintf(out, "          <Polygon uniqueId=\"%d\">\n            <Params name=\"Common\">\n"
                      "              <Param name=\"Name\" T=\"STRING\" default=\"Layer\" value=\"%s\"/>\n"
                      "            </Params>\n            <InputContour closed=\"1\">\n              <points>\n",
                 id++, slice.name);
    for (const auto& p : slice.points) {
      // Turns y from upwards to downwards, as the file counts from the top.
      std::fprintf(out, "                <v x=\"%.9g\" y=\"%.9g\"/>\n", p[0], kLayoutHeight - p[1]);
    }
    std::fprintf(out, "              </points>\n            </InputContour>\n          </Polygon>\n");
  }
  std::fprintf(out, "        </layers>\n      </Screen>\n    </screens>\n  </ScreenSetup>\n</XmlState>\n");
  // Buffered writes may not fail until the file is closed, so the result is taken from here.
  return std::fclose(out) == 0;
}

}  // namespace

// Does its work once per process. `ready` is set by the arrival of the layout alone, so a call
// after a failed one writes the file and waits again.
bool ensureLayout(Library& library, std::string* error) {
  static bool ready = false;
  if (ready) return true;
  if (!writeLayout(layoutPath())) {
    if (error) *error = "cannot write " + layoutPath();
    return false;
  }
  // The watcher thread publishes the layout in its own time: until then Advanced Output draws
  // the full frame, so frames are drawn until they differ from it.
  Instance probe;
  const Picture input = sourcePicture(kLayoutWidth, kLayoutHeight);
  if (!probe.create(library, kLayoutWidth, kLayoutHeight, &input, error)) return false;
  Scene s;
  // Neither the layout (0) nor the grid (1): a full frame, which is also what the effect shows
  // before the layout has arrived.
  s.slices = 2;
  s.thickness = 2;
  Picture fallback, frame;
  if (!probe.apply(s) || !probe.render(fallback)) {
    if (error) *error = "the probe frame failed";
    return false;
  }
  s.slices = 0;
  // Also passes the path of the layout file, which apply uses for a scene that names none.
  probe.apply(s);
  // Any difference from the full frame counts as arrival, so the test layout must not draw the
  // same picture as a full frame. The wait is bounded at ten seconds.
  ready = kstest::eventually([&] { return probe.render(frame) && frame.rgba != fallback.rgba; },
                             std::chrono::seconds(10), std::chrono::milliseconds(20));
  if (!ready && error) *error = "the test layout did not arrive from " + layoutPath();
  return ready;
}

int32_t Library::index(const std::string& name) const {
  const auto found = indices.find(name);
  return found == indices.end() ? -1 : found->second;
}

// Lets go of anything held from an earlier create before it starts. The picture may be null, in
// which case no texture is made and render hands the plug-in no input.
bool Instance::create(Library& owner, int32_t width, int32_t height, const Picture* picture, std::string* error) {
  destroy();
  library = &owner;
  if (!target.create(width, height)) {
    if (error) *error = "the host framebuffer could not be made";
    return false;
  }
  if (picture != nullptr) input = kshost::createTexture(picture->rgba.data(), picture->width, picture->height);
  const ffgl::Viewport viewport{0, 0, static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
  handle = owner.host().instantiate(viewport);
  if (handle == nullptr) {
    if (error) *error = "the plug-in refused to instantiate";
    // Frees the framebuffer and texture made above, so a failed create leaves nothing behind.
    destroy();
    return false;
  }
  return true;
}

// The plug-in's instance goes first, while the framebuffer and texture it was handed still exist.
// The handle check also covers an Instance that was never created, whose library must not be used.
void Instance::destroy() {
  if (handle != nullptr) library->host().deinstantiate(handle);
  handle = nullptr;
  target.release();
  kshost::releaseTexture(input);
}

// Returns false for a name the plug-in does not have, without calling it.
bool Instance::set(const std::string& name, float value) {
  const int32_t i = library->index(name);
  return i >= 0 && library->host().setParameter(handle, static_cast<uint32_t>(i), value) == ffgl::kSuccess;
}

bool Instance::setText(const std::string& name, const std::string& text) {
  return library->host().setParameterText(handle, name, text) == ffgl::kSuccess;
}

// A colour is four parameters: the hue under the plain name and the others under suffixes. It
// stops at the first that fails.
bool Instance::setColor(const std::string& name, const Hsva& c) {
  return set(name, c.h) && set(name + "_saturation", c.s) && set(name + "_brightness", c.v) &&
         set(name + "_alpha", c.a);
}

// An unknown name gives NAN, which equals nothing, so a test that compares the value fails.
float Instance::get(const std::string& name) const {
  const int32_t i = library->index(name);
  return i < 0 ? NAN : library->host().getParameter(handle, static_cast<uint32_t>(i));
}

// Sends the whole scene, defaults included, so nothing from a scene applied before lingers in the
// parameters listed. Values set by name afterwards override it.
bool Instance::apply(const Scene& s) {
  const std::pair<const char*, float> values[] = {
      {"Slices", s.slices},
      {"Grid Columns", s.gridColumns},
      {"Grid Rows", s.gridRows},
      {"Grid Gap", s.gridGap},
      {"Look", s.look},
      {"Corner Shape", s.cornerShape},
      {"Corners All", s.cornersAll},
      {"Top Left", s.topLeft},
      {"Top Right", s.topRight},
      {"Bottom Left", s.bottomLeft},
      {"Bottom Right", s.bottomRight},
      {"Columns", s.columns},
      {"Rows", s.rows},
      {"Cell Gap", s.cellGap},
      {"Inset", s.inset},
      {"Thickness", s.thickness},
      {"Echo Lines", s.echoLines},
      {"Echo Gap", s.echoGap},
      {"Inner Line", s.innerLine},
      {"Inner Shape", s.innerShape},
      {"Inner Corners", s.innerCorners},
      {"Inner Inset", s.innerInset},
      {"Inner Thickness", s.innerThickness},
      {"Spokes", s.spokes},
      {"Spoke Length", s.spokeLength},
      {"Spoke Width", s.spokeWidth},
      {"Spoke Rotation", s.spokeRotation},
      {"Stripe Amount", s.stripeAmount},
      {"Stripe Direction", s.stripeDirection},
      {"Stripe Density", s.stripeDensity},
      {"Stripe Speed", s.stripeSpeed},
      {"Stripe Width", s.stripeWidth},
      {"Stripe Softness", s.stripeSoftness},
      {"Fill", s.fill},
      {"Fill Opacity", s.fillOpacity},
      {"Mask Source", s.maskSource},
      {"Corner Animation", s.cornerAnimation},
      {"Animation Speed", s.animationSpeed},
      {"Animation Spread", s.animationSpread},
      {"BPM Sync", s.bpmSync},
      {"Glow", s.glow},
      {"Glow Size", s.glowSize},
      {"Brightness", s.brightness},
      {"FX Opacity", s.fxOpacity},
      {"Frame Only", s.frameOnly},
      {"Source Mix", s.sourceMix},
      {"Screen", s.screen},
      {"Slice From", s.sliceFrom},
      {"Slice To", s.sliceTo},
      {"Polygon Slices", s.polygonSlices},
      {"Slice Order", s.sliceOrder},
      {"Stagger", s.stagger},
      {"Chase", s.chase},
      {"Chase Step", s.chaseStep},
      {"Chase Fade", s.chaseFade},
      {"Chase Dim", s.chaseDim},
      {"Marquee", s.marquee},
      {"Dash Count", s.dashCount},
      {"Dash Length", s.dashLength},
      {"Marquee Speed", s.marqueeSpeed},
      {"Marquee Sync", s.marqueeSync},
      {"Marquee Lines", s.marqueeLines},
      {"Dash Softness", s.dashSoftness},
      {"Dash Offset", s.dashOffset},
      {"Draw", s.draw},
      {"Draw Amount", s.drawAmount},
      {"Draw Cycle", s.drawCycle},
      {"Draw Speed", s.drawSpeed},
      {"Draw From", s.drawFrom},
      {"Draw Hold", s.drawHold},
  };
  bool ok = true;
  // The call stands before `&& ok` so that the remaining values are still set after one has
  // failed; the lines below keep the same order.
  for (const auto& v : values) ok = set(v.first, v.second) && ok;
  // A negative phase sends no beat, so an instance that is used again keeps the one it was given
  // before.
  if (s.barPhase >= 0.0f) ok = library->host().setBeat(handle, 120.0f, s.barPhase) == ffgl::kSuccess && ok;
  // A scene names its layout file, or takes the test process's own layout.
  ok = library->host().setParameterText(handle, "Preset File", s.presetFile.empty() ? layoutPath() : s.presetFile) ==
           ffgl::kSuccess &&
       ok;
  ok = library->host().setParameterText(handle, "Name Filter", s.nameFilter) == ffgl::kSuccess && ok;
  ok = setColor("Color 1", s.color1) && ok;
  ok = setColor("Color 2", s.color2) && ok;
  ok = setColor("Fill Color", s.fillColor) && ok;
  return ok;
}

// Fills `out` with whatever the target holds even when the plug-in reports failure, so the return
// value has to be checked first.
bool Instance::render(Picture& out) {
  target.clear(kStale[0], kStale[1], kStale[2], kStale[3]);
  target.bind();
  const uint32_t result = library->host().processFrame(handle, input.id != 0 ? &input : nullptr, target.fbo);
  out.width = target.width;
  out.height = target.height;
  out.rgba = target.readPixels();
  return result == ffgl::kSuccess;
}

// Draws again every 5 ms until `done` accepts a frame or the time given runs out. `out` keeps the
// last frame drawn either way, so a failing test can still show it.
bool Instance::renderUntil(Picture& out, const std::function<bool(const Picture&)>& done,
                           std::chrono::milliseconds quiet) {
  bool framed = true;
  const bool reached = kstest::eventually([&] { return (framed = render(out)) && done(out); }, quiet, std::chrono::milliseconds(5));
  return framed && reached;
}

uint32_t Instance::pendingEventCount() {
  // Room for no events and no buffer: the record is passed for its count alone, which stays 0 if
  // the call does not write it.
  ffgl::ParamEventsRecord record{0, nullptr};
  library->host().call(ffgl::kGetParameterEvents, ffgl::mixedFromPointer(&record), handle);
  return record.count;
}

std::vector<ffgl::ParamEvent> Instance::takeEvents() {
  std::vector<ffgl::ParamEvent> events(128);
  ffgl::ParamEventsRecord record{static_cast<uint32_t>(events.size()), events.data()};
  if (library->host().callCode(ffgl::kGetParameterEvents, ffgl::mixedFromPointer(&record), handle) != ffgl::kSuccess) {
    return {};
  }
  // Cuts the list to what was written; the smaller of the two guards against a count larger than
  // the room offered.
  events.resize(std::min<size_t>(record.count, events.size()));
  return events;
}

std::string Comparison::describe() const {
  char line[256];
  // snprintf cuts a line that would not fit, so the fixed buffer cannot overflow.
  std::snprintf(line, sizeof line, "%lld of %lld pixels outside the reference, worst by %.2f steps",
                static_cast<long long>(failed), static_cast<long long>(checked), worst);
  std::string text = line;
  for (const Mismatch& m : first) {
    std::snprintf(line, sizeof line, "\n  (%d, %d): got %u %u %u %u, reference %.1f-%.1f %.1f-%.1f %.1f-%.1f %.1f-%.1f",
                  m.x, m.y, m.got[0], m.got[1], m.got[2], m.got[3], m.low[0], m.high[0], m.low[1], m.high[1],
                  m.low[2], m.high[2], m.low[3], m.high[3]);
    text += line;
  }
  return text;
}

// Evaluates the reference at each pixel centre and `jitter` px to its four sides, and accepts a
// channel within the range of those five, widened by `tolerance` in steps of 1/255. At edges the
// range is wide, which allows for small differences in position; in flat areas it shrinks to
// nearly one value.
Comparison compare(const Picture& drawn, const Expected& expected, const Picture* input, double tolerance,
                   double jitter) {
  const cutref::Sampler sample = [input](double u, double v) -> cutref::Vec4 {
    if (input == nullptr) return {0.0, 0.0, 0.0, 0.0};
    // Takes the nearest texel; the clamp keeps u = 1 on the last column instead of one past it.
    const int32_t x = std::clamp(static_cast<int32_t>(std::floor(u * input->width)), 0, input->width - 1);
    const int32_t y = std::clamp(static_cast<int32_t>(std::floor(v * input->height)), 0, input->height - 1);
    const uint8_t* t = input->at(x, y);
    return {t[0] / 255.0, t[1] / 255.0, t[2] / 255.0, t[3] / 255.0};
  };
  const double offsets[5][2] = {{0, 0}, {jitter, 0}, {-jitter, 0}, {0, jitter}, {0, -jitter}};

  Comparison result;
  for (int32_t y = 0; y < drawn.height; ++y) {
    for (int32_t x = 0; x < drawn.width; ++x) {
      const double cx = x + 0.5;
      const double cy = y + 0.5;
      cutref::Vec4 background{0.0, 0.0, 0.0, 0.0};
      // Rebuilds what lies under the effect: the source at its opacity, or nothing where the pass
      // clears.
      if (!expected.clearedBackground && input != nullptr) {
        const cutref::Vec4 texel = sample(cx / drawn.width, cy / drawn.height);
        for (int i = 0; i < 4; ++i) background[i] = texel[i] * expected.sourceOpacity;
      }
      Mismatch m;
      m.x = x;
      m.y = y;
      for (int i = 0; i < 4; ++i) {
        // Starts the range inside out, so the first sample sets both ends.
        m.low[i] = 1e9;
        m.high[i] = -1e9;
      }
      for (const auto& o : offsets) {
        const cutref::Vec4 v =
            cutref::composite(expected.uniforms, expected.boxes, background, cx + o[0], cy + o[1], sample, expected.outlines);
        for (int i = 0; i < 4; ++i) {
          m.low[i] = std::min(m.low[i], v[i] * 255.0);
          m.high[i] = std::max(m.high[i], v[i] * 255.0);
        }
      }
      const uint8_t* got = drawn.at(x, y);
      double off = 0.0;
      for (int i = 0; i < 4; ++i) {
        m.got[i] = got[i];
        // How far the value lies outside the range, 0 when within it: with a range of 100.2 to
        // 103.6 a value of 105 is off by 1.4, which fails at a tolerance of 1 and passes at 2.
        off = std::max(off, std::max(m.low[i] - got[i], got[i] - m.high[i]));
      }
      ++result.checked;
      // Taken over all pixels, so the report shows how close a passing picture came to the limit.
      result.worst = std::max(result.worst, off);
      if (off > tolerance) {
        ++result.failed;
        // Six examples are enough for describe to show; the count goes on beyond them.
        if (result.first.size() < 6) result.first.push_back(m);
      }
    }
  }
  return result;
}

}  // namespace rig
