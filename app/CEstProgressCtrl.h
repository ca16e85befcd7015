// A flat progress bar that writes across itself the percentage done and the time
// of day at which the work should be finished, extrapolated from the time spent
// since the first visible progress.
#pragma once

#include <QDateTime>
#include <QProgressBar>

#include <functional>
#include <optional>

class CEstProgressCtrl : public QProgressBar
{
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;

    explicit CEstProgressCtrl(QWidget* parent = nullptr);

    // Forgets the start time and the estimate.
    void RestartEstimate();
    // The source of the local time (whole seconds); the system clock by default.
    void SetClock(Clock clock) { m_clock = std::move(clock); }

    // The composed text: "50.00% complete. Estimated completion: 10:01:00", or
    // empty while there is no estimate.
    QString text() const override;

    // The same estimate for assistive technology, short enough to be spoken:
    // "50 % complete, done at 10:01", or "0 % complete" while there is no estimate.
    // Each paint gives it to the bar as its accessible description.
    QString AccessibleText() const;

    // What a paint computes: the fraction done and, when above 0, the estimate.
    void UpdateEstimate();
    double FractionDone() const { return m_fraction; }
    std::optional<QDateTime> EstimatedCompletion() const { return m_completion; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Clock m_clock;
    double m_fraction = 0.0;
    std::optional<QDateTime> m_start;
    std::optional<QDateTime> m_completion;
    std::optional<double> m_remainingDays; // kept, never shown
};
