/*
 * Keeps two process-wide tallies, hits out of trials and the mean of samples, and prints those
 * that hold data.
 */
#include "diag/statistics.h"

namespace {

// Plain counters without synchronisation: they are a development aid only.
uint64_t HitTotal = 0;
uint64_t HitCount = 0;
uint64_t MeanCount = 0;
uint64_t MeanSum = 0;

}  // namespace

void stat_hit(bool b) {
  ++HitTotal;
  if (b) ++HitCount;
}

void stat_hit_if(bool c, bool b) {
  if (c) stat_hit(b);
}

void stat_mean(int32_t v) {
  ++MeanCount;
  MeanSum += uint64_t(int64_t(v));
}

void print_statistics(std::ostream& out) {
  // The rate is rounded down to a whole percentage: 2 hits in 3 print 66.
  if (HitTotal)
    out << "Total " << HitTotal << " Hits " << HitCount << " hit rate (%) " << HitCount * 100 / HitTotal
        << std::endl;
  if (MeanCount) out << "Total " << MeanCount << " Mean " << double(MeanSum) / double(MeanCount) << std::endl;
}
