// A small stand-in for the part of Google Benchmark that the benchmarks
// use, for builds that have no Google Benchmark (the 32-bit Windows cross
// build, whose figures are taken under Wine). Each benchmark runs for its
// fixed iterations or for about half a second, and prints one line: its
// name, the iterations and its counters, as the real library's console
// output does. --benchmark_filter=REGEX selects benchmarks.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace benchmark
{
   enum TimeUnit
   {
      kNanosecond,
      kMicrosecond,
      kMillisecond,
   };

   // The asm emits no instruction, but it takes the address of the value and declares memory
   // clobbered, so the compiler must have the value stored by then and cannot drop the work that
   // produced it.
   template <class T>
   inline void DoNotOptimize(T&& value)
   {
      asm volatile("" : : "g"(&value) : "memory");
   }

   class State
   {
   public:
      State(std::vector<int64_t> ranges, int64_t fixedIterations) : _ranges(std::move(ranges)), _fixed(fixedIterations) {}

      // Checked access: asking for an index the benchmark was given no Arg for throws
      // std::out_of_range.
      int64_t range(size_t index) const { return _ranges.at(index); }
      int64_t iterations() const { return _done; }
      // The loop ends at its next check, not here, so a body that must stop at once has to break
      // or return itself. Null becomes "error" because run() takes an empty text to mean success.
      void SkipWithError(const char* message) { _error = message != nullptr ? message : "error"; _stop = true; }
      void SetItemsProcessed(int64_t) {}
      // Nothing is paused: time spent between these two calls still counts towards the half
      // second.
      void PauseTiming() {}
      void ResumeTiming() {}
      const std::string& error() const { return _error; }

      std::map<std::string, double> counters;

      // What the loop variable holds: nothing (a destructor of its own keeps
      // the compiler from calling the variable unused).
      struct tValue
      {
         ~tValue() {}
      };
      class iterator
      {
      public:
         explicit iterator(State* state) : _state(state) {}
         // The operand is ignored. A range-for calls this once before each pass, and that call
         // does the counting, so comparing iterators anywhere else would use up an iteration.
         bool operator!=(const iterator&) const { return _state->keepRunning(); }
         iterator& operator++() { return *this; }
         tValue operator*() const { return {}; }

      private:
         State* _state;
      };
      // The range-for calls this once, after the benchmark's setup code, so setup is not part of
      // the half second.
      iterator begin() { _start = std::chrono::steady_clock::now(); return iterator(this); }
      iterator end() { return iterator(this); }

   private:
      bool keepRunning()
      {
         if (_stop) return false;
         // With _fixed = 3, passes start at _done 0, 1 and 2 and the fourth check ends the loop.
         // Without a fixed count, _done >= 1 guarantees one pass, however slow.
         if (_fixed > 0 ? _done >= _fixed
                        : (_done >= 1 && std::chrono::steady_clock::now() - _start > std::chrono::milliseconds(500)))
         {
            return false;
         }
         // Counted before the body runs, so a pass left by break is included in iterations().
         ++_done;
         return true;
      }

      std::vector<int64_t> _ranges;
      int64_t _fixed;
      int64_t _done = 0;
      bool _stop = false;
      std::string _error;
      std::chrono::steady_clock::time_point _start;
   };

   namespace internal
   {
      class Benchmark
      {
      public:
         Benchmark(const char* name, void (*function)(State&)) : _name(name), _function(function) {}
         // Each call adds a separate case: Arg(10)->Arg(100) runs the function twice.
         Benchmark* Arg(int64_t value) { _args.push_back(value); return this; }
         Benchmark* Iterations(int64_t count) { _iterations = count; return this; }
         Benchmark* Unit(TimeUnit) { return this; }

         void run(const std::regex& filter) const
         {
            std::vector<std::vector<int64_t>> cases;
            // Without arguments, one case with empty ranges still runs the function once.
            if (_args.empty()) cases.push_back({});
            for (int64_t arg : _args) cases.push_back({arg});
            for (const std::vector<int64_t>& ranges : cases)
            {
               std::string name = _name;
               if (!ranges.empty()) name += "/" + std::to_string(ranges[0]);
               if (_iterations > 0) name += "/iterations:" + std::to_string(_iterations);
               // The filter sees the full name, such as BM_X/10/iterations:2000, and may match any
               // part of it, so "X/10" also selects BM_X/100.
               if (!std::regex_search(name, filter)) continue;
               // A fresh State for each case keeps counts, counters and errors from carrying over.
               State state(ranges, _iterations);
               _function(state);
               std::printf("%-40s %10lld", name.c_str(), static_cast<long long>(state.iterations()));
               if (!state.error().empty()) std::printf(" ERROR OCCURRED: '%s'", state.error().c_str());
               for (const auto& counter : state.counters) std::printf(" %s=%g", counter.first.c_str(), counter.second);
               std::printf("\n");
               std::fflush(stdout);
            }
         }

      private:
         std::string _name;
         void (*_function)(State&);
         std::vector<int64_t> _args;
         int64_t _iterations = 0;
      };

      // The local static is built on first use, so registrations made during static initialization
      // find it ready in whatever order source files are initialized.
      inline std::vector<Benchmark*>& registered()
      {
         static std::vector<Benchmark*> all;
         return all;
      }

      inline Benchmark* add(const char* name, void (*function)(State&))
      {
         registered().push_back(new Benchmark(name, function));
         return registered().back();
      }

      inline int runAll(int argc, char** argv)
      {
         std::string filter = ".";
         for (int i = 1; i < argc; ++i)
         {
            // 19 is the length of the option prefix. The last filter given wins, and other
            // arguments are ignored.
            if (std::strncmp(argv[i], "--benchmark_filter=", 19) == 0) filter = argv[i] + 19;
         }
         const std::regex pattern(filter);
         for (const Benchmark* benchmark : registered()) benchmark->run(pattern);
         return 0;
      }
   }
}

// The second level lets __LINE__ expand to its number before ## pastes it.
#define QV_HARNESS_CONCAT2(a, b) a##b
#define QV_HARNESS_CONCAT(a, b) QV_HARNESS_CONCAT2(a, b)
// Ends in an open initializer so that ->Arg(...) can follow; registration happens before main.
#define BENCHMARK(function)                                                                                           \
   static ::benchmark::internal::Benchmark* QV_HARNESS_CONCAT(qvBenchmark_, __LINE__) [[maybe_unused]] =              \
      ::benchmark::internal::add(#function, function)
#define BENCHMARK_MAIN()                                                                                             \
   int main(int argc, char** argv) { return ::benchmark::internal::runAll(argc, argv); }
