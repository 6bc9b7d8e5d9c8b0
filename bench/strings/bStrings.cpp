// The name comparisons against the C library's on the same names, in one
// round. N names of the form a store has (Dev<d>/ai<i>, Mod<m>/port<p>/line<l>,
// a few global names), each also as 8-bit text.
//
// BM_CompareIgnoringCase/N: every name against a copy of it in other letter
// case and against its neighbour in the list, with compareIgnoringCase on the
// wide names and strcasecmp on the 8-bit ones.
//   compare_ns, strcasecmp_ns: per comparison; compare_to_strcasecmp.
// BM_NaturalSort/N: std::sort of the shuffled names with naturalNameLess
// against std::sort of the same names as 8-bit text with strverscmp.
//   sort_us, strverscmp_sort_us; sort_to_strverscmp.
#include <benchmark/benchmark.h>

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/nString.h"

namespace
{
   using tClock = std::chrono::steady_clock;
   using nQVSRVR100::nString::tCaseInsensitiveBasicString;

   double nanoseconds(tClock::duration duration)
   {
      return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(duration).count());
   }

   // Of every eight names, one is global, two are Mod and five are Dev. Each ends in its own
   // index, so no two are equal: 9 gives Mod2/port0/line9, 11 gives Dev11/ai11.
   std::vector<std::string> makeNames(size_t count)
   {
      std::vector<std::string> names;
      names.reserve(count);
      for (size_t i = 0; names.size() < count; ++i)
      {
         switch (i % 8)
         {
         case 0: names.push_back("Temperature" + std::to_string(i)); break;
         case 1:
         case 2: names.push_back("Mod" + std::to_string(i % 7) + "/port" + std::to_string(i % 3) + "/line" + std::to_string(i)); break;
         default: names.push_back("Dev" + std::to_string(i % 12) + "/ai" + std::to_string(i)); break;
         }
      }
      // The fixed seed gives the same order on each run with the same library, so results can be
      // compared between runs.
      std::mt19937 random(7);
      std::shuffle(names.begin(), names.end(), random);
      return names;
   }

   // Copies each char into one UTF-16 unit, which holds for the ASCII names made above.
   tCaseInsensitiveBasicString wide(const std::string& text)
   {
      return tCaseInsensitiveBasicString(std::u16string(text.begin(), text.end()));
   }

   // Upper case for every other letter.
   std::string otherCase(const std::string& text)
   {
      std::string result = text;
      // Swaps the case at positions 0, 2, 4 and so on, counting digits and slashes too: Dev3/ai11
      // becomes deV3/aI11. The length stays the same.
      for (size_t i = 0; i < result.size(); i += 2)
      {
         const char c = result[i];
         if (c >= 'a' && c <= 'z') result[i] = static_cast<char>(c - 'a' + 'A');
         else if (c >= 'A' && c <= 'Z') result[i] = static_cast<char>(c - 'A' + 'a');
      }
      return result;
   }

   // Terminated names one after the other, as both comparisons see them.
   template <class tUnit>
   struct tPackedNames
   {
      std::vector<tUnit> units;
      // Offsets, not pointers, because units may move as it grows. Lengths leave out the
      // terminator: after Dev3/ai3, of length 8, the next name starts at 9.
      std::vector<uint32_t> starts, lengths;

      void add(const std::string& name)
      {
         starts.push_back(static_cast<uint32_t>(units.size()));
         lengths.push_back(static_cast<uint32_t>(name.size()));
         units.insert(units.end(), name.begin(), name.end());
         units.push_back(0);
      }
      // The pointer holds only until the next add, which may reallocate units.
      const tUnit* at(size_t index) const { return units.data() + starts[index]; }
   };

   void BM_CompareIgnoringCase(benchmark::State& state)
   {
      const auto count = static_cast<size_t>(state.range(0));
      const std::vector<std::string> list = makeNames(count);
      // Each name followed by its copy in other letter case.
      tPackedNames<char> names;
      tPackedNames<char16_t> wideNames;
      for (const std::string& name : list)
      {
         // Fixes the layout the loops below rely on: name i is at 2 * i, its copy in other case at
         // 2 * i + 1.
         for (const std::string& text : {name, otherCase(name)})
         {
            names.add(text);
            wideNames.add(text);
         }
      }
      auto compareWide = [&](size_t x, size_t y) {
         // The wide comparison is given both lengths, while strcasecmp finds the end by the
         // terminator.
         return nQVSRVR100::nString::compareIgnoringCase(wideNames.at(x), wideNames.lengths[x], wideNames.at(y),
                                                         wideNames.lengths[y]);
      };
      double ours = 0, reference = 0;
      int64_t sum = 0, comparisons = 0;
      bool oursFirst = true;
      for (auto _ : state)
      {
         auto runOurs = [&] {
            const auto start = tClock::now();
            for (size_t i = 0; i < count; ++i)
            {
               // The copy differs only in case, so the whole name has to be compared; the
               // neighbour can be told apart at the first difference.
               sum += compareWide(2 * i, 2 * i + 1);
               // The remainder wraps the last name round to the first: with 10 names, i = 9
               // compares entry 18 with entry 0.
               sum += compareWide(2 * i, 2 * ((i + 1) % count));
            }
            ours += nanoseconds(tClock::now() - start);
         };
         auto runReference = [&] {
            const auto start = tClock::now();
            for (size_t i = 0; i < count; ++i)
            {
               sum += ::strcasecmp(names.at(2 * i), names.at(2 * i + 1));
               sum += ::strcasecmp(names.at(2 * i), names.at(2 * ((i + 1) % count)));
            }
            reference += nanoseconds(tClock::now() - start);
         };
         // The order alternates between rounds, so that neither side always runs second, on caches
         // the other has warmed.
         if (oursFirst) runOurs(), runReference();
         else runReference(), runOurs();
         oursFirst = !oursFirst;
         // Two comparisons for each name, on either side: 10 names add 20 per round.
         comparisons += 2 * static_cast<int64_t>(count);
      }
      // The results are summed and used here, so the compiler can't remove the comparisons.
      benchmark::DoNotOptimize(sum);
      state.counters["compare_ns"] = ours / static_cast<double>(comparisons);
      state.counters["strcasecmp_ns"] = reference / static_cast<double>(comparisons);
      // Both totals cover the same number of comparisons, so they can be divided directly.
      state.counters["compare_to_strcasecmp"] = ours / reference;
   }
   BENCHMARK(BM_CompareIgnoringCase)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);

   void BM_NaturalSort(benchmark::State& state)
   {
      const auto count = static_cast<size_t>(state.range(0));
      const std::vector<std::string> names = makeNames(count);
      std::vector<tCaseInsensitiveBasicString> wideNames;
      // The conversion is done once, before any timing, so only the sort itself is measured.
      for (const std::string& name : names) wideNames.push_back(wide(name));
      double ours = 0, reference = 0;
      bool oursFirst = true;
      for (auto _ : state)
      {
         auto runOurs = [&] {
            // Each round sorts a fresh copy, made before the clock starts. Sorting in place would
            // hand later rounds a list already in order.
            std::vector<tCaseInsensitiveBasicString> sorted = wideNames;
            const auto start = tClock::now();
            std::sort(sorted.begin(), sorted.end(), nQVSRVR100::nString::tNaturalNameLess());
            ours += nanoseconds(tClock::now() - start);
            benchmark::DoNotOptimize(sorted.data());
         };
         auto runReference = [&] {
            std::vector<std::string> sorted = names;
            const auto start = tClock::now();
            // strverscmp compares runs of digits by value, so ai9 comes before ai10, where strcmp
            // would put it after. Unlike strcasecmp, it tells upper from lower case.
            std::sort(sorted.begin(), sorted.end(),
                      [](const std::string& a, const std::string& b) { return ::strverscmp(a.c_str(), b.c_str()) < 0; });
            reference += nanoseconds(tClock::now() - start);
            benchmark::DoNotOptimize(sorted.data());
         };
         if (oursFirst) runOurs(), runReference();
         else runReference(), runOurs();
         oursFirst = !oursFirst;
      }
      const double rounds = static_cast<double>(state.iterations());
      // Nanoseconds per round, then microseconds: 5,000,000 ns over 100 rounds is 50 us for one
      // sort.
      state.counters["sort_us"] = ours / rounds / 1000.0;
      state.counters["strverscmp_sort_us"] = reference / rounds / 1000.0;
      state.counters["sort_to_strverscmp"] = ours / reference;
   }
   BENCHMARK(BM_NaturalSort)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);
}

BENCHMARK_MAIN();
