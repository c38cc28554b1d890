#include "geometry/slice_order.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

uint64_t fnv(uint64_t seed, const void* data, size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) {
    seed ^= bytes[i];
    seed *= 1099511628211ull;
  }
  return seed;
}

uint64_t splitMix(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

}  // namespace

uint64_t orderSeedAdd(uint64_t seed, const fx::Slice& slice) {
  seed = fnv(seed, slice.name.data(), slice.name.size());
  // The name's end, so that "ab" + "c" and "a" + "bc" differ.
  seed = fnv(seed, "", 1);
  for (float p : slice.points) {
    uint32_t bits = 0;
    std::memcpy(&bits, &p, sizeof bits);
    seed = fnv(seed, &bits, sizeof bits);
  }
  return seed;
}

uint64_t orderSeedAdd(uint64_t seed, uint32_t cellIndex) { return fnv(seed, &cellIndex, sizeof cellIndex); }

int32_t orderBoxes(const BoxInstance* boxes, size_t count, int32_t order, uint64_t seed, float viewWidth,
                   float viewHeight, std::vector<int32_t>& visit, std::vector<float>& rank) {
  visit.resize(count);
  rank.resize(count);
  for (size_t i = 0; i < count; ++i) visit[i] = static_cast<int32_t>(i);

  // The key's sign picks the direction; the index orders ties, so the sort needs no buffer.
  // Keys count in sixteenths of a pixel: slices a layout places alike (a symmetric stage) tie
  // however the rounding of their mapped corners fell, and share a place.
  int32_t places = -1;  // counted by a sort; every box its own place otherwise
  const auto quantised = [](double key) { return std::floor(key * 16.0 + 0.5); };
  const auto byKey = [&](auto key) {
    std::sort(visit.begin(), visit.end(), [&](int32_t a, int32_t b) {
      const double ka = quantised(key(boxes[a]));
      const double kb = quantised(key(boxes[b]));
      return ka < kb || (ka == kb && a < b);
    });
    int32_t place = 0;
    for (size_t i = 0; i < count; ++i) {
      if (i > 0 && quantised(key(boxes[visit[i]])) != quantised(key(boxes[visit[i - 1]]))) ++place;
      rank[static_cast<size_t>(visit[i])] = static_cast<float>(place);
    }
    places = count == 0 ? 0 : place + 1;
  };
  const double cx = viewWidth * 0.5;
  const double cy = viewHeight * 0.5;
  switch (static_cast<SliceOrder>(order)) {
    case SliceOrder::LeftToRight:
      byKey([](const BoxInstance& b) { return static_cast<double>(b.centerX); });
      break;
    case SliceOrder::RightToLeft:
      byKey([](const BoxInstance& b) { return -static_cast<double>(b.centerX); });
      break;
    case SliceOrder::TopToBottom:
      byKey([](const BoxInstance& b) { return -static_cast<double>(b.centerY); });
      break;
    case SliceOrder::BottomToTop:
      byKey([](const BoxInstance& b) { return static_cast<double>(b.centerY); });
      break;
    case SliceOrder::FromCentre:
      byKey([&](const BoxInstance& b) {
        const double dx = b.centerX - cx;
        const double dy = b.centerY - cy;
        return std::sqrt(dx * dx + dy * dy);
      });
      break;
    case SliceOrder::Random: {
      uint64_t state = seed;
      for (size_t i = count; i > 1; --i) {
        const size_t j = static_cast<size_t>(splitMix(state) % i);
        std::swap(visit[i - 1], visit[j]);
      }
      break;
    }
    default:
      break;
  }
  if (places >= 0) return places;
  for (size_t place = 0; place < count; ++place) rank[static_cast<size_t>(visit[place])] = static_cast<float>(place);
  return static_cast<int32_t>(count);
}
