// What the benchmarks keep of their runs for the summary after them: the
// console table as usual (without colour, so it reads well in a log), with
// every figure kept by benchmark name.
#pragma once
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

struct result {
    bool failed = false;
    std::map<std::string, double> counters;
    double value(const char* key) const {
        auto it = counters.find(key);
        return it == counters.end() ? -1 : it->second;
    }
};

inline std::map<std::string, result> results;   // by benchmark name

class collecting_reporter : public benchmark::ConsoleReporter {
public:
    collecting_reporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration) continue;
            result& r = results[run.run_name.function_name];
            r.failed = run.error_occurred;
            for (const auto& [key, counter] : run.counters) r.counters[key] = counter.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

// Goals the summary found missed; verdict counts them.
inline int goals_over = 0;

inline const char* verdict(bool ok) {
    if (!ok) ++goals_over;
    return ok ? "ok" : "OVER";
}
