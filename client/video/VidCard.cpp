#include "video/VidCard.h"

#include "framework/Profile.h"
#include "framework/Prompts.h"
#include "video/MrtCard.h"
#include "video/VceCard.h"
#include "video/VceProCard.h"

bool CVidCard::Lock(unsigned) {
    m_access.lock();
    return true;
}

bool CVidCard::Unlock() {
    m_access.unlock();
    return true;
}

void CVidCard::ReportLastStatus() {
    const std::uint16_t status = LastStatus;
    if (status == 0)
        return;
    ShowError(
        QStringLiteral("\"%1\"\nin function %2")
            .arg(ErrorText(status).value_or(QString()), ErrorFunctionName().value_or(QString())));
}

std::unique_ptr<CVidCard> CreateVidCard(int type) {
    switch (type) {
    case MrtCardType:
        return std::make_unique<CMrtCard>();
    case VceCardType:
        return std::make_unique<CVceCard>();
    case VceProCardType:
        return std::make_unique<CVceProCard>();
    default:
        return nullptr;
    }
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

int StoredVidCardType() {
    return Profile::GetInt(QStringLiteral("VideoCard"), QStringLiteral("CardType"), -1);
}

void StoreVidCardType(int type) {
    Profile::WriteInt(QStringLiteral("VideoCard"), QStringLiteral("CardType"), type);
}
