#include "startup.h"

#include "platform/application.h"
#include "platform/guarded.h"
#include "unit1.h"
#include "unit2.h"

namespace zorvik {

void configure_application() {
    Application.RequireDerivedFormResource = true;
    Application.Scaled = true;
}

bool create_windows() {
    return guarded([] {
        Application.CreateForm(Form1);
        Application.CreateForm(Form2);
        return true;
    });
}

} // namespace zorvik
