#include "appkit/ovc_animation.h"

#include "appkit/drawing_scopes.h"

#include <QVariantAnimation>

namespace ov {

OVCAnimation::OVCAnimation(int durationMilliseconds, QObject* parent)
    : QObject(parent), m_animation(new QVariantAnimation(this)) {
    m_animation->setDuration(durationMilliseconds);
    m_animation->setStartValue(0.0f);
    m_animation->setEndValue(1.0f);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setCurrentProgress(value.toFloat()); });
}

OVCAnimation::~OVCAnimation() = default;

void OVCAnimation::startAnimation(ProgressHandler progress, FinishedHandler finished) {
    m_progressHandler = std::move(progress);
    m_finishedHandler = std::move(finished);
    m_animation->stop();
    // Inside a scope that turned animations off the change lands at once.
    if (actionsDisabled()) {
        setCurrentProgress(1.0f);
        return;
    }
    m_animation->start();
}

void OVCAnimation::startAnimation() {
    startAnimation(nullptr, nullptr);
}

void OVCAnimation::stopAnimation() {
    m_animation->stop();
}

bool OVCAnimation::isAnimating() const {
    return m_animation->state() == QAbstractAnimation::Running;
}

void OVCAnimation::setCurrentProgress(float progress) {
    m_progress = progress;
    if (m_progressHandler)
        m_progressHandler(progress);
    emit progressChanged(progress);
    if (progress == 1.0f) {
        m_progressHandler = nullptr;
        // Dropped before the call, so that a finished function that starts the animation
        // again keeps its new functions.
        FinishedHandler finished = std::exchange(m_finishedHandler, nullptr);
        if (finished)
            finished();
    }
}

} // namespace ov
