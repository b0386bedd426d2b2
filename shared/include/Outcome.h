#pragma once

#include <QString>
#include <optional>
#include <utility>

// What an operation that can fail came to: a code, and for a failure its
// reason in words the user or the log takes as they are. Every operation that
// can fail for more than one reason returns one, so the reason travels with
// the failure to whoever shows it, logs it or passes it on, and nobody has to
// ask afterwards why a bare false came back.
//
// Code is an enumeration whose value 0 means the work was done; an operation
// with several kinds of failure a caller tells apart (a download that was
// aborted, say) has its own, the others use OutcomeCode.
template <typename Code>
class [[nodiscard]] BasicOutcome {
  public:
    // Done.
    BasicOutcome() = default;
    BasicOutcome(Code code, QString reason) : FCode(code), FReason(std::move(reason)) {}

    bool ok() const { return FCode == Code{}; }
    Code code() const { return FCode; }
    // Empty when done; for a failure, why.
    const QString& reason() const { return FReason; }

  private:
    Code FCode{};
    QString FReason;
};

enum class OutcomeCode {
    Done,
    Failed,
};

using Outcome = BasicOutcome<OutcomeCode>;

inline Outcome Failure(QString reason) {
    return Outcome(OutcomeCode::Failed, std::move(reason));
}

// A value, or the failure that kept it from being made. An operation whose
// callers tell its kinds of failure apart gives its own BasicOutcome as
// Failed (a download's code, a server's status).
template <typename T, typename Failed = Outcome>
class [[nodiscard]] Result {
  public:
    Result(T value) : FValue(std::move(value)) {}
    Result(Failed failure) : FFailure(std::move(failure)) {}

    bool ok() const { return FValue.has_value(); }
    // Only when ok().
    const T& value() const { return *FValue; }
    // Empty when ok().
    const QString& reason() const { return FFailure.reason(); }
    const Failed& outcome() const { return FFailure; }

  private:
    std::optional<T> FValue;
    Failed FFailure;
};
