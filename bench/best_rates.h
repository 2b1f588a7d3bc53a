// The console reporter of the benchmarks that print a summary: it keeps
// each benchmark's best rate (items a second) by name, without the
// "/iterations:N" suffix.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace bench {

class BestRates : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            auto it = run.counters.find("items_per_second");
            if (it != run.counters.end() && run.run_type == Run::RT_Iteration) {
                // The best of the repetitions: the machine's other work
                // only ever slows a run down.
                std::string name = run.benchmark_name();
                name = name.substr(0, name.find("/iterations:"));
                double &rate = rates[name];
                rate = std::max(rate, static_cast<double>(it->second));
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> rates;
};

} // namespace bench
