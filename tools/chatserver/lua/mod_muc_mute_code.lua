-- A visitor (a muted occupant) who speaks in a room gets the forbidden error with code="405",
-- the legacy code clients read as "muted".
local st = require "util.stanza";

module:hook("muc-occupant-groupchat", function(event)
	local occupant = event.occupant;
	if occupant and occupant.role == "visitor" then
		local reply = st.error_reply(event.stanza, "auth", "forbidden",
			"You do not currently have permission to speak in this chat");
		local err = reply:get_child("error");
		if err then err.attr.code = "405"; end
		event.origin.send(reply);
		return true;
	end
end, 60);
