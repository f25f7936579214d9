// Comma-separated values as RFC 4180 writes them: records ended by CR LF,
// a field in double quotes when it holds a comma, a double quote, CR or LF,
// its double quotes doubled. The caller encodes the text (UTF-8).

function csvField(value) {
    const text = String(value);
    return /[",\r\n]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
}

function csvText(records) {
    return records.map((record) => `${record.map(csvField).join(',')}\r\n`).join('');
}
