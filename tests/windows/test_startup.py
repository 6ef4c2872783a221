"""Start-up, window and shutdown of meru.exe under wine."""
import os
import unittest

from meru_wine import PREFIX, WineMeru
from startup_cases import StartupCases


class WindowsStartup(StartupCases, unittest.TestCase):
    READY_TIMEOUT = 60
    EXIT_TIMEOUT = 30
    MISSING_MEDIA = ("bg1.JPG",)

    def launch(self, work):
        return WineMeru(work)

    def drive_c(self):
        # Drive C: of the wine prefix is a folder of this machine's file system.
        return os.path.join(PREFIX, "drive_c")


if __name__ == "__main__":
    unittest.main(verbosity=2)
