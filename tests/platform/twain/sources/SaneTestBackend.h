#pragma once
// SANE's own test backend alone, on a private configuration in the test's
// prefix: `devices` devices alike, a 300 mm bed, no network probes.
#include <cstdlib>
#include <filesystem>
#include <fstream>

inline void UseSaneTestBackend(int devices)
{
    std::filesystem::path conf = std::filesystem::path(std::getenv("VELMORA_PREFIX")) / "sane";
    std::filesystem::create_directories(conf);
    std::ofstream(conf / "dll.conf") << "test\n";
    std::ofstream(conf / "test.conf") << "number_of_devices " << devices
                                      << "\ngeometry_min 0.0\ngeometry_max 300.0\ngeometry_quant 0.0\n";
    setenv("SANE_CONFIG_DIR", conf.c_str(), 1);
}
