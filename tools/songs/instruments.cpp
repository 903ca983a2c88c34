#include "tools/songs/instruments.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "tools/songs/synth.h"

namespace zorvante::songs {
namespace {

// Every sample peaks at 120 of 127: four voices at full volume reach at most 0.69 of the chip's full scale
// (each voice is 0.246 of it at the loudest MOD volume, less the pans), so the mix keeps 3 dB of headroom;
// the balance between the instruments is in their volumes and the score.
constexpr double k_peak = 120.0;
// How hard soft_limit presses a sustained tone: at 0.5 the chord pads' peaks, 4.5 times their RMS, come
// down to 2.4 times it, while a level at the RMS loses a tenth.
constexpr double k_tone_drive = 0.5;

Sample finish(std::string name, const std::vector<double>& wave, uint8_t volume, std::size_t loop_start,
              std::size_t loop_length) {
  Sample s;
  s.name = std::move(name);
  s.data = to_bytes(wave, k_peak);
  s.volume = volume;
  s.loop_start = loop_start;
  s.loop_length = loop_length;
  return s;
}

// Rounds off a tone's rare peaks: the wave is scaled so that its part from `from` on (the sustain a listener
// hears) has an RMS of 1, then saturated with `drive`. The body stays close to linear and the peaks where
// many partials meet are pressed down, so the sample, normalised to its peak, is louder for the same peak.
// Point by point, so a loop that repeats exactly still does.
void soft_limit(std::vector<double>& wave, std::size_t from, double drive) {
  double sum = 0;
  for (std::size_t i = from; i < wave.size(); ++i) sum += wave[i] * wave[i];
  const double rms = std::sqrt(sum / double(wave.size() - from));
  for (double& v : wave) v = saturate(drive * v / rms);
}

// A one-shot ends on silence: fade the last `tail` bytes to 0.
void fade_tail(std::vector<double>& wave, std::size_t tail) {
  // Without this limit a tail longer than the wave would index before its start. The last byte is
  // multiplied by smoothstep(0) = 0, and the gain rises going backwards from there.
  tail = std::min(tail, wave.size());
  for (std::size_t i = 0; i < tail; ++i) wave[wave.size() - 1 - i] *= smoothstep(double(i) / double(tail));
}

// Both arguments are in seconds: the result is 1 at t = 0 and about 0.37 at t = tau. The makers
// also use 1 - decay as a short fade-in, so a hit does not start with a jump.
double decay(double t, double tau) {
  return exp_of(-t / tau);
}

// A looped voice is env(i) * steady(i + shift): the steady part repeats over the loop, so the wrap from the
// last byte to the loop start is one of its ordinary steps. The shift puts a gentle step there.
template <typename Steady>
std::size_t seam_shift(const Steady& steady, std::size_t loop_start, std::size_t range) {
  // Tries each shift below range and keeps the one with the smallest step into the loop start; a
  // tie keeps the earliest. The byte before the loop start has the same steady phase as the loop's
  // last byte, so this step is the wrap itself. loop_start must be at least 1, or the index before
  // it wraps round.
  std::size_t best = 0;
  double best_step = 1e300;
  for (std::size_t s = 0; s < range; ++s) {
    const double step = std::abs(steady(loop_start + s) - steady(loop_start + s - 1));
    if (step < best_step) {
      best_step = step;
      best = s;
    }
  }
  return best;
}

}  // namespace

Sample make_kick(std::string name, std::size_t length, uint8_t volume) {
  const double rate = period_rate_hz(214);
  std::vector<double> w(length);
  Noise noise(0x1234567u);
  OnePole click_filter;
  click_filter.set(4000, rate);
  double phase = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const double t = double(i) / rate;
    const double f = 46.0 + 140.0 * decay(t, 0.030) + 380.0 * decay(t, 0.004);
    phase += f / rate;
    const double body = sine_turns(phase) * (1.0 - decay(t, 0.0006)) * decay(t, 0.20);
    const double click = click_filter.process(noise.next()) * decay(t, 0.003) * 0.8;
    w[i] = saturate(3.0 * (body + click));
  }
  fade_tail(w, 400);
  return finish(std::move(name), w, volume, 0, 0);
}

Sample make_snare(std::string name, std::size_t length, uint8_t volume) {
  const double rate = period_rate_hz(214);
  std::vector<double> w(length);
  Noise noise(0xBADC0DEu);
  Svf band;
  band.set(3200, rate, 0.2);
  Svf high;
  high.set(1200, rate, 0.0);
  double p1 = 0, p2 = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const double t = double(i) / rate;
    p1 += (180.0 + 60.0 * decay(t, 0.01)) / rate;
    p2 += (330.0 + 80.0 * decay(t, 0.01)) / rate;
    const double tone = (0.8 * sine_turns(p1) + 0.45 * sine_turns(p2)) * decay(t, 0.055);
    const double n = noise.next();
    const auto b = band.process(n);
    const auto h = high.process(n);
    const double rattle = (0.9 * b.band + 0.5 * h.high) * decay(t, 0.14) * (1.0 - decay(t, 0.0008));
    w[i] = saturate(2.2 * (tone + rattle));
  }
  fade_tail(w, 600);
  return finish(std::move(name), w, volume, 0, 0);
}

namespace {

// Six square waves at inharmonic ratios: the metallic part of hats and cymbals.
double metal(double t) {
  constexpr std::array<double, 6> k_hz = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
  double sum = 0;
  // The factor 2 puts the lowest square at 410.6 Hz, not 205.3. Each square adds 1 or -1, so four
  // up and two down give 2 / 6 = 0.33. Callers change the pitch by scaling t.
  for (double hz : k_hz) sum += sine_turns(t * hz * 2.0) >= 0 ? 1.0 : -1.0;
  return sum / 6.0;
}

}  // namespace

Sample make_hats(std::string name, std::size_t length, std::size_t closed_at, uint8_t volume) {
  const double rate = period_rate_hz(113);
  std::vector<double> w(length, 0.0);
  Noise noise(0xC0FFEEu);
  // The open hat first: a voice runs on to the end of the sample until the channel's next note cuts it, so
  // the short closed hat sits last, where the sample ends. The open hat is always cut within two rows (240
  // ms) and fades to silence before the closed hat begins, in case one is left to ring.
  Svf open_high;
  open_high.set(6000, rate, 0.2);
  for (std::size_t i = 0; i < closed_at; ++i) {
    const double t = double(i) / rate;
    const double x = 0.7 * noise.next() + 0.6 * metal(t);
    w[i] = open_high.process(x).high * decay(t, 0.20) * (1.0 - decay(t, 0.0005));
  }
  for (std::size_t i = closed_at - 1200; i < closed_at; ++i)
    w[i] *= smoothstep(double(closed_at - i) / 1200.0);
  Svf closed_high;
  closed_high.set(7000, rate, 0.3);
  for (std::size_t i = closed_at; i < length; ++i) {
    const double t = double(i - closed_at) / rate;
    const double x = 0.7 * noise.next() + 0.5 * metal(t);
    w[i] = closed_high.process(x).high * decay(t, 0.016);
  }
  fade_tail(w, 600);
  return finish(std::move(name), w, volume, 0, 0);
}

Sample make_impact(std::string name, std::size_t length, uint8_t volume) {
  const double rate = period_rate_hz(214);
  std::vector<double> w(length);
  Noise noise(0x5EED5u);
  Svf high;
  high.set(3500, rate, 0.1);
  Svf low_noise;
  low_noise.set(300, rate, 0.0);
  double phase = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const double t = double(i) / rate;
    phase += (36.0 + 110.0 * decay(t, 0.07) + 300.0 * decay(t, 0.006)) / rate;
    const double boom = saturate(2.2 * sine_turns(phase) * decay(t, 0.55)) * (1.0 - decay(t, 0.0008));
    const double n = noise.next();
    const double crash = (0.8 * high.process(0.6 * n + 0.6 * metal(t * 1.7)).high) *
                         (0.35 * decay(t, 1.3) + 0.65 * decay(t, 0.18)) * (1.0 - decay(t, 0.002));
    const double rumble = low_noise.process(n).low * decay(t, 0.4) * 1.5;
    w[i] = 0.95 * boom + 0.75 * crash + rumble;
  }
  fade_tail(w, 4000);
  return finish(std::move(name), w, volume, 0, 0);
}

Sample make_bass(std::string name, std::size_t length, std::size_t attack, uint8_t volume) {
  const double rate = period_rate_hz(428);
  const double f0 = note_hz(k_bass_base_midi) / rate;  // cycles per byte
  const LoopClock clock{length - attack};
  const int64_t n = clock.cycles(f0);
  // The filter opens on the attack and settles on the loop's tone; each stage is a wavetable of its own.
  const double hz = rate;  // cutoffs below in Hz of the sample at period 428
  const Wavetable bright(saw_harmonics(f0, 2400.0 / hz, 0.45));
  const Wavetable warm(saw_harmonics(f0, 520.0 / hz, 0.45));
  const Wavetable octave(saw_harmonics(2 * f0, 700.0 / hz, 0.45));
  // The octave above runs one cycle a loop off: slow phasing.
  const auto steady = [&](std::size_t j) {
    const double p = clock.phase(n, j);
    return warm.at(p) + 0.55 * sine_turns(p) + 0.22 * octave.at(clock.phase(2 * n + 1, j));
  };
  const std::size_t shift = seam_shift(steady, attack, std::size_t(1.0 / f0));
  std::vector<double> w(length);
  for (std::size_t i = 0; i < length; ++i) {
    const double p = clock.phase(n, i + shift);
    const double open = i < attack ? 1.0 - smoothstep(double(i) / double(attack)) : 0.0;
    const double amp = std::min(1.0, double(i) / 40.0);
    w[i] = amp * (steady(i + shift) + open * (bright.at(p) - warm.at(p)));
  }
  return finish(std::move(name), w, volume, attack, length - attack);
}

Sample make_chord_pad(std::string name, std::size_t length, std::size_t attack,
                      std::initializer_list<int> chord, uint8_t volume) {
  const double rate = period_rate_hz(214);
  const LoopClock clock{length - attack};
  struct Voice {
    int64_t cycles;
    int64_t swell_cycles;
    double swell_phase;
    double gain;
    Wavetable wave;
  };
  std::vector<Voice> voices;
  int k = 0;
  for (int interval : chord) {
    const double f = note_hz(60 + interval) / rate;
    const int64_t centre = clock.cycles(f);
    const std::array<int, 3> detune = {-3, 0, 3};
    for (int d : detune) {
      ++k;
      voices.push_back({centre + d, 1 + (k % 3), 0.13 * double(k), d == 0 ? 1.0 : 0.75,
                        Wavetable(saw_harmonics(f, 1500.0 / rate, 0.45), 0.37 * double(k))});
    }
  }
  const auto steady = [&](std::size_t j) {
    double sum = 0;
    for (const Voice& v : voices) {
      const double swell = 1.0 + 0.3 * sine_turns(clock.phase(v.swell_cycles, j) + v.swell_phase);
      sum += v.gain * swell * v.wave.at(clock.phase(v.cycles, j));
    }
    return sum;
  };
  const std::size_t shift = seam_shift(steady, attack, 200);
  std::vector<double> w(length);
  for (std::size_t i = 0; i < length; ++i) w[i] = steady(i + shift) * smoothstep(double(i) / double(attack));
  soft_limit(w, attack, k_tone_drive);
  return finish(std::move(name), w, volume, attack, length - attack);
}

Sample make_lead(std::string name, std::size_t length, std::size_t attack, uint8_t volume) {
  const double rate = period_rate_hz(428);
  const double f0 = note_hz(k_lead_base_midi) / rate;
  const LoopClock clock{length - attack};
  const int64_t n = clock.cycles(f0);
  const Wavetable saw(saw_harmonics(f0, 2600.0 / rate, 0.45));
  const Wavetable pulse(pulse_harmonics(f0, 0.3, 3000.0 / rate, 0.45));
  const Wavetable bright(saw_harmonics(f0, 6000.0 / rate, 0.45));
  // Three oscillators a cycle a loop apart: a slow chorus that closes with the loop.
  const auto steady = [&](std::size_t j) {
    return saw.at(clock.phase(n, j)) + 0.7 * saw.at(clock.phase(n + 1, j)) +
           0.5 * pulse.at(clock.phase(n - 1, j));
  };
  const std::size_t shift = seam_shift(steady, attack, std::size_t(1.0 / f0));
  std::vector<double> w(length);
  for (std::size_t i = 0; i < length; ++i) {
    const double bite = i < attack ? 1.0 - smoothstep(double(i) / double(attack)) : 0.0;
    const double tone = steady(i + shift) + 0.6 * bite * bright.at(clock.phase(n, i + shift));
    w[i] = tone * std::min(1.0, double(i) / 60.0);
  }
  soft_limit(w, attack, k_tone_drive);
  return finish(std::move(name), w, volume, attack, length - attack);
}

}  // namespace zorvante::songs

namespace zorvante::songs {

Sample make_chip_kick(std::string name, std::size_t length, uint8_t volume) {
  const double rate = period_rate_hz(428);
  std::vector<double> w(length);
  double phase = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const double t = double(i) / rate;
    phase += (50.0 + 160.0 * decay(t, 0.025)) / rate;
    w[i] = saturate(4.0 * sine_turns(phase) * decay(t, 0.07));
  }
  fade_tail(w, 200);
  return finish(std::move(name), w, volume, 0, 0);
}

Sample make_chip_snare(std::string name, std::size_t length, uint8_t volume) {
  const double rate = period_rate_hz(428);
  std::vector<double> w(length);
  Noise noise(0x51A2Eu);
  double phase = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const double t = double(i) / rate;
    phase += (220.0 - 60.0 * (1.0 - decay(t, 0.02))) / rate;
    const double tone = (sine_turns(phase) >= 0 ? 0.6 : -0.6) * decay(t, 0.03);
    w[i] = saturate(2.4 * (tone + noise.next() * decay(t, 0.06)));
  }
  fade_tail(w, 200);
  return finish(std::move(name), w, volume, 0, 0);
}

Sample make_chip_hat(std::string name, std::size_t length, uint8_t volume) {
  const double rate = period_rate_hz(214);
  std::vector<double> w(length);
  Noise noise(0x4A7u);
  double last = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const double t = double(i) / rate;
    const double n = noise.next();
    w[i] = (n - last) * decay(t, 0.008);  // a first difference: a bright, thin hiss
    last = n;
  }
  fade_tail(w, 100);
  return finish(std::move(name), w, volume, 0, 0);
}

namespace {

std::vector<double> chip_harmonics(ChipWave wave, double f, double limit) {
  switch (wave) {
    case ChipWave::pulse_half:
      return pulse_harmonics(f, 0.5, 1.0, limit);
    case ChipWave::pulse_quarter:
      return pulse_harmonics(f, 0.25, 1.0, limit);
    case ChipWave::saw:
      return saw_harmonics(f, 1.0, limit);
    case ChipWave::triangle: {
      std::vector<double> h;
      // Entry n - 1 holds harmonic n, so the even harmonics need their zeros: 1, 0, -1/9, 0, 1/25.
      // With f = 2 / 64 and a limit of 0.3 the list stops at n = 9, since 10 * f is 0.3125.
      for (int n = 1; double(n) * f < limit; ++n)
        h.push_back(n % 2 ? (n % 4 == 1 ? 1.0 : -1.0) / double(n * n) : 0.0);
      return h;
    }
  }
  return {};
}

}  // namespace

Sample make_chip_loop(std::string name, ChipWave wave, std::size_t attack, std::size_t loop, int cycles,
                      uint8_t volume) {
  const double f = double(cycles) / double(loop);
  const LoopClock clock{loop};
  // A band limit of 0.3 cycles a byte keeps the edges clean when the loop is played an octave or two up.
  const Wavetable steady_wave(chip_harmonics(wave, f, 0.3));
  const Wavetable attack_wave(
      chip_harmonics(wave == ChipWave::triangle ? ChipWave::pulse_half : ChipWave::saw, f, 0.3));
  const auto steady = [&](std::size_t j) { return steady_wave.at(clock.phase(cycles, j)); };
  const std::size_t shift = seam_shift(steady, attack, std::size_t(1.0 / f));
  std::vector<double> w(attack + loop);
  for (std::size_t i = 0; i < w.size(); ++i) {
    const double bright = i < attack ? 1.0 - smoothstep(double(i) / double(attack)) : 0.0;
    const double p = clock.phase(cycles, i + shift);
    w[i] = (steady(i + shift) + 0.5 * bright * attack_wave.at(p)) * std::min(1.0, double(i) / 16.0);
  }
  soft_limit(w, attack, k_tone_drive);
  return finish(std::move(name), w, volume, attack, loop);
}

Sample make_chip_strings(std::string name, std::size_t loop, int cycles, uint8_t volume) {
  const double f = double(cycles) / double(loop);
  const LoopClock clock{loop};
  const Wavetable saw(saw_harmonics(f, 0.12, 0.3));
  const auto steady = [&](std::size_t j) {
    return saw.at(clock.phase(cycles, j)) + 0.8 * saw.at(clock.phase(cycles + 1, j)) +
           0.6 * saw.at(clock.phase(cycles - 1, j) + 0.3);
  };
  const std::size_t shift = seam_shift(steady, loop, std::size_t(1.0 / f));
  std::vector<double> w(loop);
  for (std::size_t i = 0; i < loop; ++i) w[i] = steady(i + shift);
  soft_limit(w, 0, k_tone_drive);
  return finish(std::move(name), w, volume, 0, loop);
}

Sample make_silence(std::string name) {
  Sample s;
  s.name = std::move(name);
  s.volume = 0;
  return s;
}

}  // namespace zorvante::songs
