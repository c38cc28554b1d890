// Reading a worst-case Advanced Output file (4096 slices of 256 points, long attribute values
// full of references, about 48 MiB) with the slice reader, and parsing the same bytes in the same
// run with pugixml and expat as references. Heap peaks are counted for all three.
#include <benchmark/benchmark.h>
#include <expat.h>

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <pugixml.hpp>
#include <string>

#include "slices/advanced_output.h"

namespace {

// Heap accounting: every allocation carries its size in a header so that frees can be counted.
std::atomic<size_t> liveBytes{0};
// Highest value liveBytes has reached since a PeakScope last reset it. Both counters are
// constant-initialised, so allocations made by static constructors before main are already counted
// correctly.
std::atomic<size_t> peakBytes{0};

// One full alignment unit, not just sizeof(size_t), so the address after the header stays as
// aligned as malloc's own.
constexpr size_t header = alignof(std::max_align_t);

// Counts the requested size only, without the header, and returns null on failure, leaving it to
// operator new to throw.
void* countedAlloc(size_t size) {
  auto* p = static_cast<unsigned char*>(std::malloc(size + header));
  if (!p) return nullptr;
  *reinterpret_cast<size_t*>(p) = size;
  const size_t now = liveBytes.fetch_add(size, std::memory_order_relaxed) + size;
  size_t peak = peakBytes.load(std::memory_order_relaxed);
  // A failed exchange reloads `peak`, so the loop ends as soon as this thread's value is stored or
  // another thread has stored a higher one.
  while (now > peak && !peakBytes.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
  return p + header;
}

// Accepts only pointers from countedAlloc: it steps back over the header to reach the address
// malloc gave. The size has to be read before the block is released.
void countedFree(void* ptr) {
  if (!ptr) return;
  auto* p = static_cast<unsigned char*>(ptr) - header;
  liveBytes.fetch_sub(*reinterpret_cast<size_t*>(p), std::memory_order_relaxed);
  std::free(p);
}

// On failure the old block stays valid, as with realloc. Old and new blocks are both live during
// the copy, so growing 1000 bytes to 2000 raises the peak by 2000 over a live count that still
// holds the 1000.
void* countedRealloc(void* ptr, size_t size) {
  if (!ptr) return countedAlloc(size);
  auto* p = static_cast<unsigned char*>(ptr) - header;
  const size_t old = *reinterpret_cast<size_t*>(p);
  void* fresh = countedAlloc(size);
  if (!fresh) return nullptr;
  std::memcpy(fresh, ptr, old < size ? old : size);
  countedFree(ptr);
  return fresh;
}

// Peak heap above what was live when the measurement began.
struct PeakScope {
  // Set before the constructor body, which lowers the shared peak to it. Scopes must not overlap,
  // since a later one resets the peak of an earlier one.
  size_t base = liveBytes.load();
  PeakScope() { peakBytes.store(base); }
  size_t peak() const { return peakBytes.load() - base; }
};

std::string buildWorstCase() {
  constexpr int slices = 4096;
  constexpr int pointsPerSlice = 256;
  std::string s;
  s.reserve(49u << 20);
  s += "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<XmlState name=\"Worst case\">\n"
       "\t<ScreenSetup name=\"ScreenSetup\">\n"
       "\t\t<CurrentCompositionTextureSize width=\"1920\" height=\"1080\"/>\n\t\t<screens>\n";
  // A long value of the kind a user may type into a name, with references to decode.
  std::string longValue;
  for (int i = 0; i < 10; ++i) longValue += "Stage &amp; Truss &#x2192; Left &quot;Wing&quot; &lt;front&gt; Fl&#228;che ";
  char buf[160];
  const int screens = 8;
  for (int sc = 0; sc < screens; ++sc) {
    s += "\t\t\t<Screen name=\"Screen\" uniqueId=\"" + std::to_string(sc) + "\">\n\t\t\t\t<layers>\n";
    for (int k = 0; k < slices / screens; ++k) {
      // Numbers run on across screens: with 512 slices a screen, slice 5 of screen 2 is 2 * 512 +
      // 5 = 1029.
      const int id = sc * (slices / screens) + k;
      s += "\t\t\t\t\t<Polygon uniqueId=\"" + std::to_string(id) + "\">\n\t\t\t\t\t\t<Params name=\"Common\">\n";
      s += "\t\t\t\t\t\t\t<Param name=\"Name\" T=\"STRING\" default=\"Layer\" value=\"" + longValue + std::to_string(id) +
           "\"/>\n";
      s += "\t\t\t\t\t\t\t<Param name=\"Enabled\" T=\"BOOL\" default=\"1\" value=\"1\"/>\n";
      s += "\t\t\t\t\t\t</Params>\n\t\t\t\t\t\t<InputContour closed=\"1\">\n\t\t\t\t\t\t\t<points>\n";
      for (int p = 0; p < pointsPerSlice; ++p) {
        // Points go round an ellipse: p = 0 gives x 1360, y 540 for slice 0, and p = 64 gives x
        // 960, y 840. Each slice is shifted by a thousandth per id, so no two contours have the
        // same text.
        const double a = 6.283185307179586 * p / pointsPerSlice;
        std::snprintf(buf, sizeof buf, "\t\t\t\t\t\t\t\t<v x=\"%.6f\" y=\"%.6f\"/>\n", 960.0 + 400.0 * std::cos(a) + id * 0.001,
                      540.0 + 300.0 * std::sin(a));
        s += buf;
      }
      s += "\t\t\t\t\t\t\t</points>\n\t\t\t\t\t\t</InputContour>\n\t\t\t\t\t</Polygon>\n";
    }
    s += "\t\t\t\t</layers>\n\t\t\t</Screen>\n";
  }
  s += "\t\t</screens>\n\t</ScreenSetup>\n</XmlState>\n";
  return s;
}

// Built at the first call and then shared. Each benchmark calls it before opening a PeakScope,
// which keeps the text out of the measured peak.
const std::string& worstCase() {
  static const std::string text = buildWorstCase();
  return text;
}

// For a 48 MiB text and a 24 MiB peak, the last counter is (24 + 48) / 48 = 1.5.
void reportSize(benchmark::State& state, size_t peak) {
  const double mib = 1024.0 * 1024.0;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * worstCase().size()));
  state.counters["file_MiB"] = static_cast<double>(worstCase().size()) / mib;
  state.counters["peak_heap_MiB"] = static_cast<double>(peak) / mib;
  // The text itself stays in memory while it is read.
  state.counters["peak_with_text_x_file"] =
      static_cast<double>(peak + worstCase().size()) / static_cast<double>(worstCase().size());
}

void BM_ReadAdvancedOutput(benchmark::State& state) {
  const std::string& text = worstCase();
  size_t peak = 0;
  size_t slices = 0;
  for (auto _ : state) {
    // Declared before `set`, so the result's own memory counts towards the peak. The value
    // reported is the last iteration's.
    PeakScope scope;
    fx::SliceSet set;
    if (!fx::readAdvancedOutput(text, set)) state.SkipWithError("not read");
    slices = set.slices.size();
    benchmark::DoNotOptimize(set.slices.data());
    peak = scope.peak();
  }
  if (slices != 4096) state.SkipWithError("wrong slice count");
  reportSize(state, peak);
}

void* pugiAlloc(size_t size) {
  return countedAlloc(size);
}

void BM_PugixmlParse(benchmark::State& state) {
  // Has to come before the document exists, so that its memory is allocated and freed by the same
  // pair.
  pugi::set_memory_management_functions(pugiAlloc, countedFree);
  const std::string& text = worstCase();
  size_t peak = 0;
  for (auto _ : state) {
    PeakScope scope;
    pugi::xml_document doc;
    // load_buffer works on its own copy of the text, so the peak holds that copy as well as the
    // tree.
    const pugi::xml_parse_result r = doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!r) state.SkipWithError("pugixml failed");
    benchmark::DoNotOptimize(doc.first_child());
    peak = scope.peak();
  }
  reportSize(state, peak);
}

// Counting elements gives the parse a result that can be kept from being optimised away. No tree
// is built, so expat's peak is its working memory alone.
void XMLCALL expatStart(void* data, const XML_Char*, const XML_Char**) {
  ++*static_cast<size_t*>(data);
}
void XMLCALL expatEnd(void*, const XML_Char*) {}

void BM_ExpatParse(benchmark::State& state) {
  const std::string& text = worstCase();
  const XML_Memory_Handling_Suite suite = {countedAlloc, countedRealloc, countedFree};
  size_t peak = 0;
  for (auto _ : state) {
    PeakScope scope;
    size_t elements = 0;
    XML_Parser parser = XML_ParserCreate_MM(nullptr, &suite, nullptr);
    XML_SetUserData(parser, &elements);
    XML_SetElementHandler(parser, expatStart, expatEnd);
    // The final 1 marks this as the whole document, so an unfinished one is an error too.
    if (XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) != XML_STATUS_OK) {
      state.SkipWithError("expat failed");
    }
    XML_ParserFree(parser);
    benchmark::DoNotOptimize(elements);
    // Reading after the parser is freed is fine: frees lower liveBytes but never peakBytes.
    peak = scope.peak();
  }
  reportSize(state, peak);
}

BENCHMARK(BM_ReadAdvancedOutput)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PugixmlParse)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ExpatParse)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

// Replacing the global operators brings the slice reader's strings and vectors into the count.
// Every form of delete below must go through countedFree, because the pointers handed out are not
// the ones malloc returned.
void* operator new(size_t size) {
  if (void* p = countedAlloc(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) {
  if (void* p = countedAlloc(size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  countedFree(p);
}
void operator delete[](void* p) noexcept {
  countedFree(p);
}
// The size argument is not needed, as the header already holds it.
void operator delete(void* p, size_t) noexcept {
  countedFree(p);
}
void operator delete[](void* p, size_t) noexcept {
  countedFree(p);
}

BENCHMARK_MAIN();
