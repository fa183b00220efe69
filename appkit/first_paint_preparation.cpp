#include "appkit/first_paint_preparation.h"

#include <QApplication>
#include <QBackingStore>
#include <QEvent>
#include <QImage>
#include <QWidget>
#include <QWindow>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23 // Linux 5.14; older kernels answer EINVAL
#endif

namespace ov {
namespace {

void populate(const uchar* bytes, qsizetype size) {
    static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(bytes) & ~(page - 1);
    const auto end = reinterpret_cast<std::uintptr_t>(bytes) + static_cast<std::uintptr_t>(size);
    // Only a hint: the pages are written by the paint that follows either way.
    (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
}

QWidget* topLevelWidgetOf(const QWindow* window) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->windowHandle() == window)
            return widget;
    }
    return nullptr;
}

// Sees every event of the application; only a window's expose does anything.
class FirstPaintPreparation : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Expose || !watched->isWindowType())
            return false;
        const auto* window = static_cast<const QWindow*>(watched);
        if (!window->isExposed())
            return false;
        // The repaints widgets asked for when shown, made part of this paint instead of a second.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
        QWidget* widget = topLevelWidgetOf(window);
        QBackingStore* store = widget ? widget->backingStore() : nullptr;
        if (!store || store->size() == widget->size())
            return false; // painted at this size before: its memory is in place
        // The same size the widgets' paint asks for, so that paint keeps this memory.
        store->resize(widget->size());
        const QPaintDevice* device = store->paintDevice();
        if (device && device->devType() == QInternal::Image) {
            const auto* image = static_cast<const QImage*>(device);
            populate(image->constBits(), image->sizeInBytes());
        }
        return false;
    }
};

} // namespace

void installFirstPaintPreparation() {
    qApp->installEventFilter(new FirstPaintPreparation(qApp));
}

} // namespace ov
