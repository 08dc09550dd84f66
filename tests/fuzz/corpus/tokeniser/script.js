// A script with every kind of token
function tick(n) {
	let total = 0x1F_FFn + 0b1_0n + 0o7 + 1_000.5e3;
	if (n >= 2 && total !== -5) { post("big", `tpl ${n}`, 'q\'s'); }
	/* block
	   comment */ x &&= y >>= 3; $bad #priv @dec;
	return obj.method(n) ?? 0o8;
}
