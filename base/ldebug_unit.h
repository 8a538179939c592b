#pragma once
// Method entry and exit hooks. They record nothing and open no connection: the trace
// server address and port are accepted and ignored.
#include <memory>
#include <string>

class TDebugManager final {
public:
    TDebugManager(const std::string& AppName, const std::string& ServerAddress, int Port);
    void EnterMethod(const std::string& MethodName);
    void ExitMethod(const std::string& MethodName);
};

// Created by the main window; null until then.
extern std::unique_ptr<TDebugManager> DebugManager;
