function CreateMembers0001( _members ){
}
function CreateMembers0002( _members ){
}
