#pragma once

#include <QString>

#include <string>
#include <utility>

// How an operation that can fail went: success, or failure with the text the user reads
// (naming the file or device, saying what went wrong). Library functions that can fail give
// one back instead of an error out-parameter or a numeric code.
struct Result {
    bool ok = true;
    QString message; // on failure: what went wrong; empty on success

    static Result Success() { return {}; }
    static Result Failure(const QString& message) { return {false, message}; }
    static Result Failure(const std::string& message) {
        return {false, QString::fromStdString(message)};
    }
};

// A value and how getting it went: `value` means something only when `result.ok`.
template <typename T> struct ResultWith {
    Result result;
    T value{};

    static ResultWith Success(T value) { return {Result::Success(), std::move(value)}; }
    static ResultWith Failure(const Result& failure) { return {failure, T{}}; }
};
