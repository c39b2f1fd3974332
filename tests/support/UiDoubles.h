// Test doubles of the UI services: a message box that records what it was
// asked to show, a folder chooser with a preset answer, and a clock that a
// test moves by hand for app::PlainMessageQueue.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/PlainUiServices.h"
#include "app/UiServices.h"

namespace testsupport {

class RecordingMessageBox : public app::IMessageBox {
 public:
  struct Shown {
    std::string text;
    std::string title;
  };
  void Show(const std::string& text, const std::string& title) override {
    std::lock_guard<std::mutex> guard(lock_);
    shown_.push_back({text, title});
  }
  std::vector<Shown> Texts() const {
    std::lock_guard<std::mutex> guard(lock_);
    return shown_;
  }

 private:
  mutable std::mutex lock_;
  std::vector<Shown> shown_;
};

class PresetFolderChooser : public app::IFolderChooser {
 public:
  explicit PresetFolderChooser(std::string answer = std::string()) : answer_(std::move(answer)) {}
  std::string ChooseFolder(const std::string&, const std::string&) override {
    ++calls_;
    return answer_;
  }
  int Calls() const { return calls_; }

 private:
  std::string answer_;
  int calls_ = 0;
};

class FakeClock {
 public:
  uint64_t Now() const { return now_; }
  void Advance(uint64_t ms) { now_ += ms; }
  app::UiClock AsClock() {
    return [this] { return now_; };
  }

 private:
  uint64_t now_ = 0;
};

}  // namespace testsupport
