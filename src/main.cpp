// Zorvik: a desktop diary, one entry a day, kept beside the program.
#include <exception>

#include "platform/application.h"
#include "platform/guarded.h"
#include "unit1.h"
#include "unit2.h"

using namespace zorvik;

int main() {
    Application.RequireDerivedFormResource = true;
    Application.Scaled = true;
    Application.Initialize();
    bool created = guarded([] {
        Application.CreateForm(Form1);
        Application.CreateForm(Form2);
        return true;
    });
    if (!created) return 1;
    Application.Run();
    Application.destroy_forms();
    return 0;
}
