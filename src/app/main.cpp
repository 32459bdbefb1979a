/*
 * Starts the editor unless the options already settle the exit status.
 */
#include "app/options.h"
#include "app/startup.h"

int main(int argc, char** argv) {
    int status = read_options(argc, argv);
    if (status != OPTIONS_GO_ON) return status;
    return tovrek_main();
}
