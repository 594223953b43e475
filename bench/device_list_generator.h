#pragma once

#include <string>

namespace SdkManager::DeviceListGenerator {

// The shape of a generated device list: entries beyond the number of models are further part numbers of
// existing models, so they merge by display name.
struct Shape {
    int entries = 2000;
    int models = 1500;
    int groups = 40;
};

// The JSON answer of the device catalogue service for that shape; every 25th model is upcoming.
std::string listJson(const Shape& shape);

// Reads "--entries N --models N --groups N --runs N" into the shape and the run count.
void readOptions(int argc, char** argv, Shape& shape, int& runs);

// Creates the folders of every tenth model under "Devices" of the root, as installed devices.
void installSome(const Shape& shape, const std::string& root);

} // namespace SdkManager::DeviceListGenerator
