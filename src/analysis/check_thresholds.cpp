/*
 * Looks up, order-checks and fills in thresholds through one table, kThresholdSettings, whose
 * member pointers turn a row index into a field of CheckThresholds.
 */
#include "analysis/check_thresholds.h"

namespace vellmark {

std::optional<size_t> FindThresholdSetting(Check check, std::string_view key) {
  for (size_t i = 0; i < kThresholdSettingCount; ++i) {
    if (kThresholdSettings[i].check == check && kThresholdSettings[i].key == key) return i;
  }
  return std::nullopt;
}

bool KeepsOrder(const CheckThresholds& t, const ThresholdOrder& order) {
  // An order names table rows by index: with the default values, {0, 2, true} compares 300 < 1000.
  const int64_t smaller = t.*kThresholdSettings[order.smaller].member;
  const int64_t larger = t.*kThresholdSettings[order.larger].member;
  return order.strict ? smaller < larger : smaller <= larger;
}

std::vector<Threshold> ThresholdsInForce(Check check, std::span<const Threshold> rowThresholds,
                                         const CheckThresholds& t) {
  std::vector<Threshold> out(rowThresholds.begin(), rowThresholds.end());
  for (Threshold& threshold : out) {
    // A key with no setting under this check, such as "depth-limit", keeps the value copied from
    // its row.
    if (const std::optional<size_t> i = FindThresholdSetting(check, threshold.key)) {
      threshold.value = t.*kThresholdSettings[*i].member;
    }
  }
  return out;
}

}  // namespace vellmark
