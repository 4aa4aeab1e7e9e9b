// The console table of a benchmark program, remembering each benchmark's time so the program can set
// its figures beside the outside reference after the table.
//
// The rule: a benchmark's time is the median of its repetitions when it has them, else its single run
// (the last, should it run more than once); CPU and real time are both kept, in nanoseconds a pass
// whatever unit the table shows. A benchmark is named as in the table less any "/repeats:N" part, so
// "BM_Decode/0/2" or "BM_PngFilter/palette"; one that failed or did not run has no time, read as 0.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <set>
#include <string>
#include <vector>

struct PassTime {
    double cpuNs = 0;
    double realNs = 0;
};

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.error_occurred || (!median && run.run_type != Run::RT_Iteration))
                continue;
            benchmark::BenchmarkName key = run.run_name;
            key.repetitions.clear();
            const std::string name = key.str();
            if (!median && medians_.count(name))
                continue;
            const double toNs = 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
            times_[name] = {run.GetAdjustedCPUTime() * toNs, run.GetAdjustedRealTime() * toNs};
            if (median)
                medians_.insert(name);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    const std::map<std::string, PassTime>& Times() const { return times_; }
    double CpuNs(const std::string& name) const {
        const auto it = times_.find(name);
        return it == times_.end() ? 0 : it->second.cpuNs;
    }
    double RealNs(const std::string& name) const {
        const auto it = times_.find(name);
        return it == times_.end() ? 0 : it->second.realNs;
    }

private:
    std::map<std::string, PassTime> times_;
    std::set<std::string> medians_;
};

// The main of a benchmark program: runs what the command line picks, prints the table, then hands the
// times to print for the figures against the reference.
template <class Print>
int RunWithRatios(int argc, char** argv, Print print) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print(reporter);
    benchmark::Shutdown();
    return 0;
}
