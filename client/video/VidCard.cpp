/*
 * Implements the card base's access lock, its source change and its error box, plus the factory
 * that maps a card type code to a card bound to its picture source.
 */
#include "video/VidCard.h"

#include "framework/Prompts.h"
#include "video/MrtCard.h"
#include "video/VceCard.h"
#include "video/VceProCard.h"

bool CVidCard::Lock(unsigned timeoutMs) {
    if (timeoutMs == kInfinite) {
        m_access.lock();
        return true;
    }
    // With a finite time-out the lock is tried for that long. The mutex is recursive, so a thread
    // that already holds it gets it again.
    return m_access.try_lock_for(std::chrono::milliseconds(timeoutMs));
}

bool CVidCard::Unlock() {
    m_access.unlock();
    return true;
}

void CVidCard::ConnectSource(std::shared_ptr<FrameSource> source) {
    // Holding the lock across both steps means no snap or read-out sees the new source before it
    // is wired.
    Lock(kInfinite);
    m_source = std::move(source);
    WireSource();
    Unlock();
}

void CVidCard::ReportLastStatus() {
    // Read once, so the test and the text describe the same status even while the grab thread
    // writes it.
    const std::uint16_t status = LastStatus;
    if (status == 0)
        return;
    ShowError(
        QStringLiteral("\"%1\"\nin function %2")
            .arg(ErrorText(status).value_or(QString()), ErrorFunctionName().value_or(QString())));
}

namespace {
std::unique_ptr<CVidCard> MakeCard(int type, const CardSettings& settings) {
    switch (type) {
    case MrtCardType:
        return std::make_unique<CMrtCard>(settings);
    case VceCardType:
        // The VCE card takes no settings.
        return std::make_unique<CVceCard>();
    case VceProCardType:
        return std::make_unique<CVceProCard>(settings);
    default:
        return nullptr;
    }
}
} // namespace

std::unique_ptr<CVidCard> CreateVidCardOn(int type, std::shared_ptr<FrameSource> source,
                                          const CardSettings& settings) {
    std::unique_ptr<CVidCard> card = MakeCard(type, settings);
    // An unknown type gives null, and the source is then dropped.
    if (card)
        card->SetSource(std::move(source));
    return card;
}

std::unique_ptr<CVidCard> CreateVidCard(int type, const SceneSettings& scene,
                                        const FrameSourceSettings& source,
                                        const CardSettings& settings) {
    return CreateVidCardOn(type, MakeFrameSource(source, scene), settings);
}

QString VidCardTypeText(int type) {
    switch (type) {
    case MrtCardType:
        return QStringLiteral("MRT Video Card");
    case VceCardType:
        return QStringLiteral("ImperX VCE Capture Card");
    case VceProCardType:
        return QStringLiteral("ImperX VCE PRO or Express Card");
    default:
        return {};
    }
}
