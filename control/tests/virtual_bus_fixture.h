#pragma once
// Controls over the real disc layer, with virtual drives behind the in-process ASPI library, on
// a virtual clock whose timers are pumped like a host's message loop: one Tick is 800 ms of the
// host's time and one pass of the loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "control/tests/control_fixture.h"
#include "disc/disc_layer.h"
#include "platform/testing/test_platform.h"
#include "platform/timer_queue.h"
#include "sim/disc.h"
#include "sim/testing/virtual_bus_rig.h"
#include "sim/virtual_drive.h"
#include "sim/virtual_volumes.h"

namespace control {

class VirtualBusControlTest : public ::testing::Test, protected platform::testing::TestPlatform {
 protected:
  VirtualBusControlTest() : TestPlatform(std::string("Normal")) {}
  ~VirtualBusControlTest() override {
    controls_.clear();
    layer.reset();
    rig.Withdraw();
  }

  static std::shared_ptr<const sim::Disc> ThreeTrackDisc() {
    sim::DiscBuilder builder;
    for (int t = 0; t < 3; ++t) builder.Audio(sim::Ramp(t + 1), 1500);
    return builder.Build();
  }

  // A drive on adapter 0; `withDisc` false leaves its tray empty at power on.
  std::shared_ptr<sim::VirtualDrive> AddDrive(uint8_t target, bool withDisc = true) {
    auto drive = rig.NewDrive(clock, withDisc ? ThreeTrackDisc() : nullptr);
    rig.Add(drive, {0, target, 0});
    return drive;
  }
  // Puts the bus behind the in-process "WNASPI32.DLL"; drives are added before.
  void InstallAspi() { rig.Install(); }
  // A control with sinks of its own, kept until Release or the end of the test.
  RipvaneControl& Create() {
    auto hosted = std::make_unique<Hosted>();
    hosted->control = std::make_unique<RipvaneControl>(ControlServices{platform, *layer, monitor},
                                                       &hosted->sinks);
    controls_.push_back(std::move(hosted));
    return *controls_.back()->control;
  }
  RecordingSinks& SinksOf(const RipvaneControl& control) { return Find(control).sinks; }
  // Runs the destruction of one control.
  void Release(const RipvaneControl& control) {
    std::erase_if(controls_, [&](const auto& h) { return h->control.get() == &control; });
  }
  // Gives the control a CdHandle on its selected drive, as a member that opens one would.
  static void OpenHandle(RipvaneControl& control) { control.put_driveReadType(disc::CDRT_ANY); }

  void Tick() {
    clock.Advance(kMediaCheckPeriodMs);
    timers.Pump();
  }
  static int MediaChanges(const RecordingSinks& sinks) {
    return static_cast<int>(
        std::count_if(sinks.fired.begin(), sinks.fired.end(),
                      [](const auto& f) { return f.id == EventId::MediaChange; }));
  }
  // The log lines naming what a host was told, in the order written.
  std::vector<std::string> EventLines() const {
    std::vector<std::string> lines;
    for (const std::string& line : LogFileLines(files)) {
      if (line.rfind("Send Event", 0) == 0 || line.rfind("No Event", 0) == 0) lines.push_back(line);
    }
    return lines;
  }

  sim::VirtualVolumes volumes;  // none: the pass-through variant finds nothing and gives way
  // Pumped like a host's message loop, in place of the rig's timers.
  platform::TimerQueue timers{clock};
  platform::Platform platform = Wire(volumes, {.timers = &timers});
  std::unique_ptr<disc::DiscLayer> layer = std::make_unique<disc::DiscLayer>(platform);
  MediaMonitorPointer monitor;
  sim::testing::VirtualBusRig rig{&events, libraries};

 private:
  struct Hosted {
    RecordingSinks sinks;  // outlives the control, which fires into it
    std::unique_ptr<RipvaneControl> control;
    ~Hosted() { control.reset(); }
  };
  Hosted& Find(const RipvaneControl& control) {
    for (auto& h : controls_) {
      if (h->control.get() == &control) return *h;
    }
    throw std::logic_error("not a control of this test");
  }
  std::vector<std::unique_ptr<Hosted>> controls_;
};

}  // namespace control
