// What each error number a run can end with means, in a user's words: the
// same numbers and words as the README's table of run-time errors and the
// manual page's list (the documents' tests hold the three together).
// `when` is the README's column of the same name, as plain text.
const ErrorMeanings = [
    { first: 2, last: 2, meaning: 'file not found', when: 'tolve.in does not exist' },
    { first: 3, last: 3, meaning: 'path not found', when: 'a directory on the way to a data file is missing, or the links on the way go round in a loop' },
    { first: 4, last: 4, meaning: 'too many open files', when: 'no file handle is left' },
    { first: 5, last: 5, meaning: 'access denied', when: 'a read-only tolve.out, an unreadable tolve.in, a directory in a file\'s place' },
    { first: 6, last: 6, meaning: 'invalid handle', when: 'a file handle went bad' },
    { first: 101, last: 101, meaning: 'disk full', when: 'the disk, or the device tolve.out is, has no room for the line' },
    { first: 106, last: 106, meaning: 'invalid number', when: 'a number in tolve.in is malformed, or too large for the extended range' },
    { first: 150, last: 181, meaning: 'device error', when: '150 write-protected, 152 not ready, 160 write fault, 161 read fault, 162 general failure' },
    { first: 200, last: 200, meaning: 'division by zero', when: 'a division of a non-zero number by zero in the bisection' },
    { first: 201, last: 201, meaning: 'range check', when: 'N outside -32768..32767, a ring larger than 100 circles, or a negative N' },
    { first: 202, last: 202, meaning: 'stack overflow', when: 'never with this program\'s call depth' },
    { first: 205, last: 205, meaning: 'floating-point overflow', when: 'a result beyond the extended range' },
    { first: 207, last: 207, meaning: 'invalid floating-point operation', when: 'the square root of a negative number, 0/0: some rings with a zero radius, not all (3 1 1 and 4 1 1 1 give 207, 5 1 1 1 1 gives 0.15, 6 1 1 1 1 1 gives 0.41)' },
    { first: 215, last: 215, meaning: 'arithmetic overflow', when: 'an index that overflows 16 bits (never with the checks before it)' },
    { first: 255, last: 255, meaning: 'user break', when: 'stopped: SIGINT, SIGTERM or SIGHUP, Ctrl-C, Ctrl-Break or closing the console on Windows, or Stop on the page; no message' },
];

// "invalid floating-point operation: the square root of ...", or null for
// a status that is no error number.
function errorMeaning(status) {
    const found = ErrorMeanings.find((entry) => status >= entry.first && status <= entry.last);
    return found ? `${found.meaning}: ${found.when}` : null;
}
