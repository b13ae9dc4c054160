#pragma once
// The eight event sounds, played by index; the log writers ask for sounds 2 and 3.
// Called on the main thread only. Whether PlaySounds is on is the implementer's check, not the caller's.

namespace portiva {

class TEventSounds {
 public:
  virtual ~TEventSounds() = default;
  virtual void PlayEventSound(int index) = 0;        // plays only when sounds are enabled
  virtual void PlayEventSoundAlways(int index) = 0;  // plays regardless of the setting
};

// For a receiver without speakers (headless) and for tests: plays nothing.
class TNoEventSounds final : public TEventSounds {
 public:
  void PlayEventSound(int) override {}
  void PlayEventSoundAlways(int) override {}
};

}  // namespace portiva
