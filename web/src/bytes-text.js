// Bytes as a reader can see them: printable ASCII as it is, CR and LF as
// the marks "CR" and "LF", every other byte as its value in hexadecimal.

// The mark a byte shows as, or null for a printable ASCII character.
function byteMark(byte) {
    if (byte === 13) {
        return { label: 'CR', title: 'carriage return, byte 13' };
    }
    if (byte === 10) {
        return { label: 'LF', title: 'line feed, byte 10' };
    }
    if (byte >= 32 && byte < 127) {
        return null;
    }
    return { label: byte.toString(16).toUpperCase().padStart(2, '0'), title: `byte ${byte}` };
}

// The same as plain text, each mark in angle brackets: "1.00<CR><LF>".
function bytesText(data) {
    let text = '';
    for (const byte of data) {
        const mark = byteMark(byte);
        text += mark ? `<${mark.label}>` : String.fromCharCode(byte);
    }
    return text;
}

// Every byte as two hexadecimal digits, separated by blanks.
function bytesHex(data) {
    return Array.from(data, (byte) => byte.toString(16).toUpperCase().padStart(2, '0')).join(' ');
}

// The bytes without the line end that closes them (CR LF, LF or CR), as
// text: "1.00" for 1.00 CR LF. Only printable ASCII is kept as it is; any
// other byte shows as its mark.
function lineText(data) {
    let end = data.length;
    if (end > 0 && data[end - 1] === 10) {
        end -= 1;
    }
    if (end > 0 && data[end - 1] === 13) {
        end -= 1;
    }
    return bytesText(data.subarray(0, end));
}
