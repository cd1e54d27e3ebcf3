// The list of users to share with, as the settings hold it (one user ID a line).
#include "FuzzSupport.h"
#include "events/modEventCommands.h"
#include "runtime/Cp1252.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz::StartInput();
    const QString text = Cp1252::Decode(Fuzz::Bytes(data, size));
    QStringList users;
    for (bool includeMe : {true, false}) {
        modZovSubs::FillUserList(Fuzz::Context(), text, users, includeMe);
        for (const QString& user : users)
            if (!modZovSubs::IsSafeUserID(user))
                __builtin_trap(); // the list must hold usable IDs only
    }
    return 0;
}
