#pragma once

// Rule-based evaluation and scaling of specific endings.

#include <map>
#include <memory>
#include <string>

#include "board/types.h"

class Position;

// What every endgame rule knows: the side with the advantage and the other one.
class EndgameRule {
 public:
  explicit EndgameRule(Color strong) : strong_side_(strong), weak_side_(~strong) {}
  virtual ~EndgameRule() = default;
  Color strong_side() const { return strong_side_; }

 protected:
  Color strong_side_;
  Color weak_side_;
};

// Replaces the whole evaluation; the value is from the side to move's view.
class EndgameFunction : public EndgameRule {
 public:
  using EndgameRule::EndgameRule;
  virtual Value evaluate(const Position& pos) const = 0;
};

// Scales the endgame half for the strong side: 0..128 (64 neutral), or
// ScaleFactorNone when the rule has no opinion.
class ScalingFunction : public EndgameRule {
 public:
  using EndgameRule::EndgameRule;
  virtual ScaleFactor scale(const Position& pos) const = 0;
};

// Functions for specific material configurations, both strong sides each.
// Building it sets up positions, so the board tables must be initialised.
class EndgameRegistry {
 public:
  EndgameRegistry();
  EndgameRegistry(const EndgameRegistry&) = delete;
  EndgameRegistry& operator=(const EndgameRegistry&) = delete;

  const EndgameFunction* find_evaluation(HashKey material_key) const;
  const ScalingFunction* find_scaling(HashKey material_key) const;

 private:
  std::map<HashKey, std::unique_ptr<EndgameFunction>> evaluation_functions;
  std::map<HashKey, std::unique_ptr<ScalingFunction>> scaling_functions;
};

// Material key of a configuration code such as "KBPKN" with the given strong side.
HashKey material_key_of_code(const std::string& code, Color strong);

// Program-wide instances for families of configurations.
const EndgameFunction* kxk_endgame(Color strong);
const EndgameFunction* kmmkm_endgame(Color strong);
const ScalingFunction* kbpsk_scaling(Color strong);
const ScalingFunction* kqkrps_scaling(Color strong);
const ScalingFunction* kpsk_scaling(Color strong);
const ScalingFunction* kpkp_scaling(Color strong);
