// OVCAnimation: an animation that reports its progress (0 to 1, linear in time) to a function
// on every frame and calls a second function once when it completes.
//
// Main thread only (Qt's animation timer). Nothing fails.
#pragma once

#include <QObject>
#include <functional>

class QVariantAnimation;

namespace ov {

class OVCAnimation : public QObject {
    Q_OBJECT
public:
    using ProgressHandler = std::function<void(float progress)>;
    using FinishedHandler = std::function<void()>;

    explicit OVCAnimation(int durationMilliseconds, QObject* parent = nullptr);
    ~OVCAnimation() override;

    // Keeps both functions and starts. The finished function runs once, after the last
    // progress report (progress 1); an animation stopped before that never calls it. Started
    // while animations are turned off (withDisabledActions), it reports progress 1 at once.
    void startAnimation(ProgressHandler progress, FinishedHandler finished);
    // Starts with no functions: only progressChanged reports.
    void startAnimation();
    void stopAnimation();
    [[nodiscard]] bool isAnimating() const;
    [[nodiscard]] float currentProgress() const { return m_progress; }
    // What every frame does.
    void setCurrentProgress(float progress);

signals:
    void progressChanged(float progress);

private:
    QVariantAnimation* m_animation;
    ProgressHandler m_progressHandler;
    FinishedHandler m_finishedHandler;
    float m_progress = 0;
};

} // namespace ov
