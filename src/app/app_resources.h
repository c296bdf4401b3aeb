// The images compiled into the application library (toolbar strip, program icon). A static
// library's resources are registered by hand; every user calls this first. Idempotent.
#pragma once

void EnsureAppResources();
