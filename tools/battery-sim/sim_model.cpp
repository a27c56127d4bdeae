/*
 * Models the battery as one stored amount of energy that moves with real time. The constructor
 * sets it from the start charge, Advance drains or charges it, and Jump shifts it; percentage,
 * level, status and voltage are worked out from it on request. The speed factor scales the change
 * of energy but not the reported power, so 8000 mW at speed 60 still reads as 8000 mW.
 */
#include "sim_model.h"

#include "kt/rounding.h"

#include <algorithm>
#include <cstdint>

namespace ktsim {

namespace {

// An adapter charges at half the full capacity per (simulated) hour.
constexpr double kChargeRatePerHour = 0.5;

} // namespace

BatteryModel::BatteryModel(const SimConfig& config)
    : config_(config),
      energyMwh_(config.fullMwh * std::clamp(config.chargePercent, 0.0, 100.0) / 100),
      acOnline_(config.acOnline) {
    // Fixes the drain once from the start charge: 23000 mWh over 100 s gives 230 mWh per second,
    // whatever the load and speed.
    if (config_.emptyAfterSeconds && *config_.emptyAfterSeconds > 0) {
        fixedDrainMwhPerSecond_ = energyMwh_ / *config_.emptyAfterSeconds;
    }
}

double BatteryModel::DrainMwhPerSecond(double busy) const {
    if (config_.emptyAfterSeconds) {
        return fixedDrainMwhPerSecond_;
    }
    const double mw = config_.baseMw + std::clamp(busy, 0.0, 1.0) * config_.loadMw;
    return mw * config_.speed / 3600;
}

double BatteryModel::ChargeMwhPerSecond() const {
    return config_.fullMwh * kChargeRatePerHour * config_.speed / 3600;
}

void BatteryModel::Advance(double realSeconds, double busy) {
    if (!(realSeconds > 0)) {
        return;
    }
    if (discharging()) {
        energyMwh_ = std::max(0.0, energyMwh_ - DrainMwhPerSecond(busy) * realSeconds);
    } else if (!full()) {
        energyMwh_ = std::min(config_.fullMwh, energyMwh_ + ChargeMwhPerSecond() * realSeconds);
    }
}

double BatteryModel::PowerMw(double busy) const {
    if (!discharging()) {
        return full() ? 0 : config_.fullMwh * kChargeRatePerHour;
    }
    if (config_.emptyAfterSeconds) {
        return fixedDrainMwhPerSecond_ * 3600;
    }
    return config_.baseMw + std::clamp(busy, 0.0, 1.0) * config_.loadMw;
}

// Unlike PowerMw this ignores the adapter, since the machine uses power while plugged in too.
double BatteryModel::MachineDrawMw(double busy) const {
    if (config_.emptyAfterSeconds) {
        return fixedDrainMwhPerSecond_ * 3600;
    }
    return config_.baseMw + std::clamp(busy, 0.0, 1.0) * config_.loadMw;
}

void BatteryModel::Jump(double percent) {
    energyMwh_ = std::clamp(energyMwh_ + config_.fullMwh * percent / 100, 0.0, config_.fullMwh);
}

double BatteryModel::SecondsToEmpty(double busy) const {
    const double drain = DrainMwhPerSecond(busy);
    // -1 tells the main loop that there is no moment of emptying to wake for.
    if (!discharging() || empty() || !(drain > 0)) {
        return -1;
    }
    return energyMwh_ / drain;
}

int BatteryModel::CapacityPercent() const {
    if (!(config_.fullMwh > 0)) {
        return 0;
    }
    const auto pct =
        kt::RoundHalfEven(static_cast<long double>(energyMwh_) / config_.fullMwh * 100);
    return static_cast<int>(std::clamp<std::int64_t>(pct, 0, 100));
}

std::string_view BatteryModel::CapacityLevel() const {
    const int pct = CapacityPercent();
    if (empty() || pct < 5) {
        return "Critical";
    }
    if (full()) {
        return "Full";
    }
    if (pct <= 15) {
        return "Low";
    }
    return pct >= 90 ? "High" : "Normal";
}

std::string_view BatteryModel::Status() const {
    if (discharging()) {
        return "Discharging";
    }
    return full() ? "Full" : "Charging";
}

double BatteryModel::VoltageMv() const {
    const double pct = config_.fullMwh > 0 ? energyMwh_ / config_.fullMwh * 100 : 0;
    return config_.voltageMv * (3.6 + 0.0055 * pct) / 3.6;
}

} // namespace ktsim
