"""The demo's check that the caller hears the echo: the share of its tone in what was heard."""
import math
import os
import struct
import tempfile
import unittest
import wave

import demo


def write_wave(path, frequency, seconds=2.0, rate=8000, amplitude=8000):
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(b"".join(
            struct.pack("<h", int(amplitude * math.sin(2 * math.pi * frequency * n / rate)))
            for n in range(int(seconds * rate))))


class HeardTone(unittest.TestCase):
    def test_table(self):
        cases = [
            ("the demo's own tone", lambda p: demo.write_tone(p, seconds=2), 0.9, 1.0),
            ("the tone at 16 kHz", lambda p: write_wave(p, demo.TONE_HZ, rate=16000), 0.9, 1.0),
            ("another tone", lambda p: write_wave(p, 440), 0.0, 0.05),
            ("silence", lambda p: write_wave(p, 0), 0.0, 0.0),
            ("no file", None, 0.0, 0.0),
            ("not a sound file", lambda p: open(p, "wb").write(b"RIFF\x10\x00\x00\x00WAVEjunk"),
             0.0, 0.0),
        ]
        for name, make, low, high in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                path = os.path.join(folder, "heard.wav")
                if make is not None:
                    make(path)
                share, _ = demo.tone_share(path)
                self.assertGreaterEqual(share, low)
                self.assertLessEqual(share, high)


if __name__ == "__main__":
    unittest.main()
