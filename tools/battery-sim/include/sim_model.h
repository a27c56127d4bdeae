// The simulated battery and AC adapter, as plain numbers. The model knows
// nothing of files, clocks or signals: the main loop feeds it real elapsed
// time and the CPU's busy share, and the tree writer turns its state into
// power-supply attributes.
#pragma once

#include <optional>
#include <string_view>

namespace ktsim {

struct SimConfig {
    double designMwh = 50000;   // energy_full_design
    double fullMwh = 46000;     // energy_full
    double chargePercent = 100; // of fullMwh, at start
    double baseMw = 8000;       // drain of the idle machine
    double loadMw = 20000;      // extra drain at 100 % CPU load
    double speed = 1;           // simulated seconds per real second
    // Fixed mode: the charge falls linearly from the start charge to 0 in
    // this many real seconds, whatever the load and the speed.
    std::optional<double> emptyAfterSeconds;
    bool acOnline = false;
    double voltageMv = 10800; // voltage_min_design (nominal pack voltage)
    // power_now reports this many times the true drain (a lying firmware).
    double rateFactor = 1;
    // At this real second the charge moves by this many percent of the full
    // capacity at once (a recalibration).
    std::optional<double> jumpAtSeconds;
    double jumpPercent = 0;
    // A battery that reports its charge only as a whole percentage
    // (`capacity`): no energy, charge or power attributes.
    bool relative = false;
};

class BatteryModel {
public:
    explicit BatteryModel(const SimConfig& config);

    // Moves the simulation on by `realSeconds` with the CPU busy for the
    // share `busy` (0..1) of that time.
    void Advance(double realSeconds, double busy);

    void SetAcOnline(bool online) { acOnline_ = online; }
    // charge_behaviour "force-discharge": the battery drains although the
    // adapter is online.
    void SetForceDischarge(bool force) { forceDischarge_ = force; }

    bool acOnline() const { return acOnline_; }
    bool forceDischarge() const { return forceDischarge_; }
    bool discharging() const { return !acOnline_ || forceDischarge_; }
    bool charging() const { return !discharging() && !full(); }
    bool full() const { return energyMwh_ >= config_.fullMwh; }
    bool empty() const { return energyMwh_ <= 0; }

    double energyMwh() const { return energyMwh_; }
    double designMwh() const { return config_.designMwh; }
    double fullMwh() const { return config_.fullMwh; }
    double designVoltageMv() const { return config_.voltageMv; }
    bool relative() const { return config_.relative; }

    // power_now in mW, >= 0 (the direction is in the status): what the
    // simulated notebook draws or its adapter delivers, without the speed
    // factor, as a real notebook would report it. In the fixed mode, which
    // has no machine behind it, the fall per real hour.
    double PowerMw(double busy) const;
    // What the firmware reports as power_now: PowerMw times the rate factor.
    double ReportedPowerMw(double busy) const { return PowerMw(busy) * config_.rateFactor; }
    // What the simulated machine draws, from the battery or the adapter.
    double MachineDrawMw(double busy) const;

    // Moves the charge by `percent` of the full capacity, within 0 and full.
    void Jump(double percent);

    // Real seconds until the charge reaches 0 at the present drain; a
    // negative value when it is not falling.
    double SecondsToEmpty(double busy) const;

    // Charge in whole percent, 0..100.
    int CapacityPercent() const;
    // "Full", "High", "Normal", "Low" or "Critical".
    std::string_view CapacityLevel() const;
    // "Discharging", "Charging" or "Full".
    std::string_view Status() const;
    // A lithium pack's voltage: the nominal voltage at 0 %, rising by
    // 0.55 % of the cell's 3.6 V per percent of charge.
    double VoltageMv() const;

private:
    double DrainMwhPerSecond(double busy) const;
    double ChargeMwhPerSecond() const;

    SimConfig config_;
    double energyMwh_;
    double fixedDrainMwhPerSecond_ = 0;
    bool acOnline_;
    bool forceDischarge_ = false;
};

} // namespace ktsim
