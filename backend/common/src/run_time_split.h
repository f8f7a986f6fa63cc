// Hours, minutes and seconds of the timing lines ("%3d:%02d:%04.1f").
#pragma once

void splitTime(double t, int& hours, int& minutes, double& seconds);
