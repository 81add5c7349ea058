// ArgumentException: the framework's argument error, with the text and the argument's name.
#pragma once

#include <stdexcept>
#include <string>

namespace CasualGame::TamskGShared {

class ArgumentException : public std::invalid_argument {
public:
    ArgumentException(const std::string& message, std::string paramName)
        : std::invalid_argument(message), paramName_(std::move(paramName)) {}
    const std::string& ParamName() const { return paramName_; }

private:
    std::string paramName_;
};

}  // namespace CasualGame::TamskGShared
