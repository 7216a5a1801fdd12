#pragma once

// Starts the one QGuiApplication (offscreen) that the renderer needs for fonts.
void StartFuzzApplication(int* argc, char*** argv);
