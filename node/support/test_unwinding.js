'use strict';
// The import module "tolve_test", which only the project's test executables
// name (bin/run-wasi-module.js hands it to the runner): the way back from a program end in a module without exceptions
// (tests/support/program_end_wasi.cpp). run_until_end calls the body
// through the module's table of functions; end_run throws past the
// module's frames back to that call, which puts the module's stack pointer
// back where it stood and reports the status.

class RunEnded extends Error {
    constructor(status) {
        super(`program end ${status}`);
        this.status = status;
    }
}

function testUnwindingImports(getInstance) {
    return {
        run_until_end(body, context, statusPointer) {
            const { exports } = getInstance();
            const stackPointer = exports.__stack_pointer.value;
            try {
                exports.__indirect_function_table.get(body)(context);
                return 0;
            } catch (error) {
                if (!(error instanceof RunEnded)) {
                    throw error;
                }
                exports.__stack_pointer.value = stackPointer;
                new DataView(exports.memory.buffer).setInt32(statusPointer, error.status, true);
                return 1;
            }
        },
        end_run(status) {
            throw new RunEnded(status);
        },
    };
}

module.exports = { imports: testUnwindingImports };
