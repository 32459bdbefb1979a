#include "app/startup.h"

int main() {
    return tovrek_main();
}
